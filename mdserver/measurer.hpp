// The measurer manager, through which everything reaches the open measurer, and the
// background worker that runs the queued long operations one after another.
//
// Process-wide use (the programs and the RPC methods):
//   make_process_objects();                      // first thing in main(): queue, status, manager, worker
//   general_measurer().open_measurer("virtual", port);   // on server start
//   general_measurer().set_settings(record);     // RPC methods: queue work, answer at once
//   general_measurer().get_settings();           // cached reads; nullopt when no measurer is open
//   g_last_operation_status().get_status();      // or general_measurer().get_status_operation()
//   general_measurer().close_measurer();         // on server stop
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mdserver/indicator_lines.hpp"
#include "mdserver/link_check.hpp"
#include "mdserver/measurer_factory.hpp"
#include "mdserver/measurer_interface.hpp"
#include "mdserver/operation_status.hpp"
#include "mdserver/task_queue.hpp"
#include "mdserver/utils.hpp"

namespace mdserver {

inline constexpr double BACKGROUND_THREAD_SLEEP_TIME_S = 1.0;
// An overheat alarm holds all work until both probes are at or below this temperature.
inline constexpr int OVERHEAT_RELEASE_TEMPERATURE = 70;
inline constexpr const char* AUTO_TRIGGER_MODE = "Auto";

inline constexpr const char* TASK_TO_GET_FULL_INFO = "task_to_get_full_info";
inline constexpr const char* TASK_TO_MEASURE = "task_to_measure";

// The manager. Quick operations run on the caller's thread and answer from cached state;
// long ones are queued as named tasks for the worker. One non-re-entrant lock serialises
// every call into the measurer object except get_measurement; queueing never takes it.
//
// Guarded operations (std::optional results, or void ones that queue) do nothing and answer
// nullopt when no measurer is open.
class GeneralMeasurer {
public:
    GeneralMeasurer(TaskQueue& task_queue, GlobalLastOperationStatus& operation_status,
                    MeasurerFactories factories = {});
    GeneralMeasurer(const GeneralMeasurer&) = delete;
    GeneralMeasurer& operator=(const GeneralMeasurer&) = delete;

    // --- Always available -------------------------------------------------------------
    // "real" or "virtual" replaces the open measurer; any other type only logs a warning.
    // Type and port are remembered for reopen_measurer in every case.
    void open_measurer(const std::string& measurer_type, const std::string& port);
    // Drops the measurer (a running task keeps its own), resets the triggering mode to "Auto"
    // and the overheat alarm; cached records, latched buttons and the queue stay.
    void close_measurer();
    // "real": queues a reopen task; "virtual": a new virtual measurer at once.
    void reopen_measurer();
    // True when a measurer is open and holds its coefficient table; otherwise queues a read
    // of the table (when a measurer is open) and answers false.
    bool ready();
    std::string get_triggering_mode() const;
    int get_status_operation() const;
    bool alarm_overheat() const { return alarm_overheat_; }
    // The cached temperature whether or not a measurer is open (the worker's overheat wait).
    Temperature temperature() const;

    // --- Guarded, answered at once ----------------------------------------------------
    std::optional<Settings> get_settings() const;        // cached, as last read back
    std::optional<Temperature> get_temp_probes() const;  // cached
    // Hands out the presses latched since the last call and clears them.
    std::optional<Buttons> get_status_buttons();
    // The measurer's last curve; no lock, so it never waits for a measurement.
    std::optional<Curve> get_measurement() const;
    // Under the lock: waits for a running task. nullopt also when the table cannot be loaded.
    std::optional<CoefficientTable> get_coefficients();

    // --- Guarded, queue a task and return at once -------------------------------------
    // Remembers the record, sets ASA_IN_PROGRESS, queues task_to_set_settings.
    void set_settings(const Settings& new_settings);
    // The mode changes at once; task_to_set_triggering_mode sends it to the measurer.
    void set_triggering_mode(const std::string& mode);
    // Sets ASA_IN_PROGRESS and queues task_to_measure; in "Auto" the task queues itself again.
    void measure();
    // Queue task_to_calibrate / task_to_set_coefficients; the status is left alone.
    void calibrate(int calibration_type);
    void set_coefficients(CoefficientTable new_coefficients);

    // --- The worker's reads (guarded) -------------------------------------------------
    // Caches the measurer's settings; on any failure queues the requested settings again.
    void read_settings();
    // ORs the measurer's presses into the latch; failures reach the caller.
    void read_status_buttons();
    // Caches the temperatures and sets the overheat alarm; failures reach the caller.
    // Answers false when no measurer is open.
    bool read_temp_probes();

private:
    std::shared_ptr<Measurer> current_measurer() const;
    void replace_measurer(std::shared_ptr<Measurer> measurer);
    Task make_measure_task();
    Task make_reopen_task();

    void task_to_set_settings(const Settings& settings);
    void task_to_set_triggering_mode(const std::string& mode);
    void task_to_measure();
    void task_to_calibrate(int calibration_type);
    void task_to_set_coefficients(const CoefficientTable& coefficients);
    void task_to_get_coefficients();
    void task_to_reopen_measurer();

    TaskQueue& task_queue_;
    GlobalLastOperationStatus& operation_status_;
    const MeasurerFactories factories_;

    // Serialises every call into the measurer object; never taken twice.
    std::mutex lock_;

    // Guards the fields below, which both threads read and replace as a whole.
    mutable std::mutex state_mutex_;
    std::shared_ptr<Measurer> measurer_;
    std::string measurer_type_;
    std::string port_;
    Settings settings_;
    Settings settings_to_be_set_;
    Temperature temperature_;
    std::string trigger_mode_ = AUTO_TRIGGER_MODE;

    // The latch has its own lock so that a read-and-clear never interleaves with an OR.
    std::mutex buttons_mutex_;
    Buttons buttons_;

    std::atomic<bool> alarm_overheat_{false};
};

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

// Makes the process-wide objects once (later calls do nothing): the task queue, the
// last-operation status, the manager and the worker, whose thread starts at once. They are
// never destroyed, so no thread meets a destroyed object at exit. The accessors make them
// too when called first.
void make_process_objects();
TaskQueue& task_queue();
GlobalLastOperationStatus& g_last_operation_status();
GeneralMeasurer& general_measurer();

}  // namespace mdserver
