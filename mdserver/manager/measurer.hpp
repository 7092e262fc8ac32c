// The measurer manager, through which everything reaches the open measurer. The worker that
// runs its queued tasks is in worker.hpp; the process-wide instances in process_objects.hpp.
//
// Use (the programs and the RPC methods):
//   manager.open_measurer("virtual", port);   // on server start
//   manager.set_settings(record);             // RPC methods: queue work, answer at once
//   manager.get_settings();                   // cached reads; nullopt when no measurer is open
//   manager.close_measurer();                 // on server stop
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mdserver/manager/operation_status.hpp"
#include "mdserver/manager/task_queue.hpp"
#include "mdserver/measurers/measurer_factory.hpp"
#include "mdserver/measurers/measurer_interface.hpp"
#include "mdserver/records/utils.hpp"

namespace mdserver {

inline constexpr double BACKGROUND_THREAD_SLEEP_TIME_S = 1.0;
// An overheat alarm holds all work until both probes are at or below this temperature.
inline constexpr int OVERHEAT_RELEASE_TEMPERATURE = 70;
inline constexpr const char* AUTO_TRIGGER_MODE = "Auto";

inline constexpr const char* TASK_TO_GET_FULL_INFO = "task_to_get_full_info";
inline constexpr const char* TASK_TO_MEASURE = "task_to_measure";
inline constexpr const char* TASK_TO_GET_COEFFICIENTS = "task_to_get_coefficients";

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
    // The manager's copy of the measurer's table, refreshed whenever the worker loads,
    // replaces or calibrates it: it never waits for a running task. nullopt also while the
    // table has not been loaded yet.
    std::optional<CoefficientTable> get_coefficients() const;

    // --- Guarded, queue client work and return at once ---------------------------------
    // Each of these makes the status read ASA_IN_PROGRESS until its task has run.
    // Remembers the record and queues task_to_set_settings.
    void set_settings(const Settings& new_settings);
    // The mode changes at once; task_to_set_triggering_mode sends it to the measurer.
    void set_triggering_mode(const std::string& mode);
    // Queues task_to_measure; in "Auto" the task queues itself again (as the worker's own work).
    void measure();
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
    // Refreshes the copy of the table (loading it if need be); failures reach the caller.
    void read_coefficients();

private:
    std::shared_ptr<Measurer> current_measurer() const;
    // Puts a newly made measurer in place; its table, when it already holds one, becomes the
    // copy, else the copy is dropped unless `keep_copy` (a reopen of the same instrument).
    void replace_measurer(std::shared_ptr<Measurer> measurer, bool keep_copy = false);
    // Takes a copy of the measurer's loaded table (under the manager lock).
    void keep_coefficients_copy(Measurer& measurer);
    // Marks the status ASA_IN_PROGRESS, then queues the task as client work.
    void queue_client_work(Task task);
    // The requested settings queued as client work, or as the worker's own.
    void set_settings(const Settings& settings, bool client_work);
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
    std::shared_ptr<const CoefficientTable> coefficients_copy_;

    // The latch has its own lock so that a read-and-clear never interleaves with an OR.
    std::mutex buttons_mutex_;
    Buttons buttons_;

    std::atomic<bool> alarm_overheat_{false};
};

}  // namespace mdserver
