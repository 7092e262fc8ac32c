// The background worker: runs the queued long operations strictly one after another,
// records each outcome in the last-operation status, keeps the manager's cache fresh with its
// full-information pass, and sets the indicator lines before every task.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "mdserver/manager/indicator_lines.hpp"
#include "mdserver/manager/link_check.hpp"
#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/operation_status.hpp"
#include "mdserver/manager/task_queue.hpp"

namespace mdserver {

// Pauses of the worker; tests shorten them.
struct WorkerTimings {
    // When the queue is empty (BACKGROUND_THREAD_SLEEP_TIME_S).
    std::chrono::milliseconds empty_queue_pause{1000};
    // A full-information pass that finds the manager not ready.
    std::chrono::milliseconds not_ready_pause{1000};
    // Longest wait before the next full-information pass when nothing else is queued;
    // a newly queued task ends it at once.
    std::chrono::milliseconds idle_pass_wait{50};
    // Between failed temperature reads of the overheat wait.
    std::chrono::milliseconds failed_temperature_read_pause{100};
};

struct WorkerOptions {
    std::string diode_device = DIODE_PORT;
    std::function<bool()> link_check = is_interface_up;
    // How long a link-check result is reused.
    std::chrono::steady_clock::duration link_check_reuse = std::chrono::seconds(1);
    WorkerTimings timings;
};

// The worker thread: opens the indicator port, queues the first full-information pass and
// runs tasks strictly one after another, recording each outcome in the status.
class BackgroundWorker {
public:
    BackgroundWorker(TaskQueue& task_queue, GlobalLastOperationStatus& operation_status,
                     GeneralMeasurer& general_measurer, WorkerOptions options = {});
    // Stops and joins a started worker (the process-wide one is never destroyed).
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    void start();
    // Ends the loop after the running task and joins the thread.
    void stop();

    // Queues one task_to_get_full_info.
    void get_full_info();

    // The indicator lines as last set.
    IndicatorLines diode_lines() const;

private:
    void background_thread_function();
    void task_to_get_full_info();
    void set_diode_lines(IndicatorLines lines);
    bool stopping() const { return stop_requested_; }
    void pause(std::chrono::milliseconds duration);

    TaskQueue& task_queue_;
    GlobalLastOperationStatus& operation_status_;
    GeneralMeasurer& general_measurer_;
    const std::string diode_device_;
    const WorkerTimings timings_;
    CachedLinkCheck link_check_;

    DiodePort diode_;
    mutable std::mutex diode_mutex_;
    bool diode_failure_logged_ = false;

    std::atomic<bool> stop_requested_{false};
    std::mutex pause_mutex_;
    std::condition_variable pause_changed_;
    std::thread thread_;
};

}  // namespace mdserver
