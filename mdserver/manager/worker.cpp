// The worker's log lines name the manager's module, as they always have.
#define ASA_LOG_MODULE_FILE "measurer.cpp"

#include "worker.hpp"

#include <exception>
#include <utility>

#include "mdserver/common/logger.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/measurers/measurer_failure.hpp"

namespace mdserver {

// Holds the queue, status and measurer by reference, so all three must outlive the worker; the
// diode device name and link-check settings are moved out of options.
BackgroundWorker::BackgroundWorker(TaskQueue& task_queue,
                                   GlobalLastOperationStatus& operation_status,
                                   GeneralMeasurer& general_measurer, WorkerOptions options)
    : task_queue_(task_queue),
      operation_status_(operation_status),
      general_measurer_(general_measurer),
      diode_device_(std::move(options.diode_device)),
      timings_(options.timings),
      link_check_(std::move(options.link_check), options.link_check_reuse) {}

BackgroundWorker::~BackgroundWorker() {
    // Stopping in the destructor joins the thread before the members it uses are destroyed;
    // destroying a still-joinable std::thread would call std::terminate.
    stop();
}

void BackgroundWorker::start() {
    // The joinable check makes a second start() do nothing while the thread exists.
    if (!thread_.joinable()) thread_ = std::thread([this] { background_thread_function(); });
}

void BackgroundWorker::stop() {
    {
        std::lock_guard lock(pause_mutex_);
        // The flag is set under pause_mutex_ so a pause() already waiting cannot check its
        // predicate and then sleep through the notify that follows.
        stop_requested_ = true;
    }
    pause_changed_.notify_all();
    // Wakes a thread blocked in the queue's timed wait so shutdown need not wait out
    // empty_queue_pause or idle_pass_wait.
    task_queue_.wake();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWorker::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(pause_mutex_);
    // Sleeps for the full duration unless stopping() turns true first; the predicate also guards
    // against spurious wakeups.
    pause_changed_.wait_for(lock, duration, [this] { return stopping(); });
}

void BackgroundWorker::get_full_info() {
    // Enqueues rather than runs: task_to_get_full_info queues itself again on every path, so the
    // polling task keeps coming back to the queue.
    task_queue_.push({TASK_TO_GET_FULL_INFO, [this] { task_to_get_full_info(); }});
}

IndicatorLines BackgroundWorker::diode_lines() const {
    std::lock_guard lock(diode_mutex_);
    return diode_.lines();
}

void BackgroundWorker::set_diode_lines(IndicatorLines lines) {
    std::lock_guard lock(diode_mutex_);
    try {
        diode_.set_lines(lines);
    } catch (const std::exception& failure) {
        // The lamps are a convenience: say it once and carry on without them.
        if (!diode_failure_logged_)
            LOG_ERROR("Indicator lines cannot be changed: {}", failure.what());
        // Set on every failure, but only the first failure is logged.
        diode_failure_logged_ = true;
    }
}

void BackgroundWorker::background_thread_function() {
    LOG_INFO("Background thread to process tasks started");
    try {
        // The diode is touched only under diode_mutex_, because diode_lines() may read it from
        // another thread.
        std::lock_guard lock(diode_mutex_);
        diode_.open(diode_device_);
    } catch (const std::exception& failure) {
        LOG_ERROR("Diode is not enabled: {}", failure.what());
    }
    // Queues the first full-info pass, which then keeps itself queued.
    get_full_info();

    while (!stopping()) {
        set_diode_lines(indicator_lines(operation_status_.get_status(), link_check_.is_up()));

        if (task_queue_.empty()) {
            // Waits until the queue holds more than zero tasks or the pause runs out, then
            // re-checks stopping().
            task_queue_.wait_for_more_than(0, timings_.empty_queue_pause);
            continue;
        }
        // Idle: the next pass may wait a little, but any other task ends the wait at once.
        if (task_queue_.holds_only(TASK_TO_GET_FULL_INFO)) {
            // With only the polling task queued, waits for a second task to arrive (count above 1)
            // before running the poll, so client work queued meanwhile is not held up behind a
            // long wait.
            task_queue_.wait_for_more_than(1, timings_.idle_pass_wait);
            if (stopping()) break;
        }
        auto task = task_queue_.try_pop();
        // The pop can still come back empty, so the loop simply starts over.
        if (!task) continue;
        int outcome = ASA_OK;
        try {
            task->run();
        } catch (...) {
            const auto failure = describe_failure(std::current_exception());
            // Runtime failures are treated as a lost connection; anything else counts as an
            // internal error.
            if (failure.runtime) {
                LOG_ERROR("Got RuntimeError during handling of task {}: {}", task->name,
                          failure.text);
                outcome = ASA_CONNECTION_ERROR;
            } else {
                LOG_ERROR("Got an error during handling of task {}: {}", task->name, failure.text);
                outcome = INTERNAL_SERVER_ERROR;
            }
        }
        // Recorded once the task's results are in place, so that a client who sees its work
        // done reads what that work made. Client work reports to the client; the worker's own
        // work only reports its failures.
        if (task->client_work)
            operation_status_.client_task_done(outcome);
        else if (outcome != ASA_OK)
            operation_status_.set_status(outcome);
    }
}

void BackgroundWorker::task_to_get_full_info() {
    LOG_DEBUG("Getting full info started");
    const auto overheated = [this] {
        const auto temperature = general_measurer_.temperature();
        return temperature.gray_temperature > OVERHEAT_RELEASE_TEMPERATURE ||
               temperature.blue_temperature > OVERHEAT_RELEASE_TEMPERATURE;
    };
    try {
        if (!general_measurer_.ready()) {
            pause(timings_.not_ready_pause);
            // Re-queues and returns early, skipping the re-queue at the end, so only one copy of
            // this task is queued.
            get_full_info();
            return;
        }
        general_measurer_.read_settings();
        general_measurer_.read_temp_probes();
        general_measurer_.read_coefficients();

        if (general_measurer_.alarm_overheat()) {
            operation_status_.set_overheat_wait(true);
            // Waits until both probe temperatures have fallen to the release threshold, or until
            // shutdown begins.
            while (overheated() && !stopping()) {
                try {
                    // A closed measurer cannot cool down: stop waiting for it.
                    if (!general_measurer_.read_temp_probes()) break;
                } catch (...) {
                    LOG_ERROR("Failed to get temperature of probes");
                    // Pausing after a failed read keeps the loop from spinning on a device that
                    // keeps failing.
                    pause(timings_.failed_temperature_read_pause);
                }
            }
            operation_status_.set_overheat_wait(false);
        }

        general_measurer_.read_status_buttons();
        LOG_DEBUG("Getting full info finished");
        operation_status_.set_status(ASA_OK);
    } catch (...) {
        const auto failure = describe_failure(std::current_exception());
        if (failure.runtime) {
            LOG_ERROR("Getting full info didn't success. Device is not connected: {}",
                      failure.text);
            operation_status_.set_status(ASA_CONNECTION_ERROR);
        } else {
            LOG_ERROR("Getting full info didn't success: {}", failure.text);
            operation_status_.set_status(INTERNAL_SERVER_ERROR);
        }
        // The measurer is reopened only after the failure has been recorded, so the next queued
        // pass starts on a fresh connection.
        general_measurer_.reopen_measurer();
    }
    // Reached on success and on failure alike, so polling continues in both cases.
    get_full_info();
}

}  // namespace mdserver
