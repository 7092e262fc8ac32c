/*
 * Carries every request to the open measurer. RPC calls either read cached state under
 * state_mutex_ or queue named tasks. The worker runs those tasks and the read_* polls, and each
 * one fetches the current measurer again and calls it under lock_. The measurer pointer, the
 * cached records and the table copy live under state_mutex_, which is taken after lock_ wherever
 * both are held, never the other way round. A running task keeps its own shared pointer, so
 * closing or replacing the measurer never pulls the object out from under it.
 */
#include "measurer.hpp"

#include <exception>
#include <utility>

#include "mdserver/common/logger.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/measurers/measurer_failure.hpp"

namespace mdserver {

// ------------------------------------------------------------------------------------------
// Manager
// ------------------------------------------------------------------------------------------

GeneralMeasurer::GeneralMeasurer(TaskQueue& task_queue, GlobalLastOperationStatus& operation_status,
                                 MeasurerFactories factories)
    : task_queue_(task_queue),
      operation_status_(operation_status),
      factories_(std::move(factories)) {}

// Returns a shared copy of the pointer, so the caller's measurer stays alive even if another
// thread closes or replaces it meanwhile.
std::shared_ptr<Measurer> GeneralMeasurer::current_measurer() const {
    std::lock_guard state(state_mutex_);
    return measurer_;
}

void GeneralMeasurer::replace_measurer(std::shared_ptr<Measurer> measurer, bool keep_copy) {
    // Nobody else holds the new measurer yet, so its table may be read without the lock;
    // only a table it already holds is read (a load would talk to the instrument).
    std::shared_ptr<const CoefficientTable> copy;
    if (measurer && measurer->has_coefficients())
        if (auto table = measurer->get_coefficients())
            copy = std::make_shared<const CoefficientTable>(std::move(*table));
    std::shared_ptr<Measurer> previous;
    {
        std::lock_guard state(state_mutex_);
        previous = std::exchange(measurer_, std::move(measurer));
        // Example: a new measurer with a table replaces the copy; one without a table clears the
        // copy when keep_copy is false and leaves the old copy when it is true.
        if (copy || !keep_copy) coefficients_copy_ = std::move(copy);
    }
    // The old measurer (and a real one's serial port) goes here, outside the state lock,
    // unless a running task still holds it.
}

// Type and port are stored before the type is checked, so even an unknown type replaces what
// reopen_measurer will use.
void GeneralMeasurer::open_measurer(const std::string& measurer_type, const std::string& port) {
    {
        std::lock_guard state(state_mutex_);
        measurer_type_ = measurer_type;
        port_ = port;
    }
    if (measurer_type == REAL_MEASURER) {
        replace_measurer(factories_.make_real(port));
        LOG_INFO("Real measurer with {} port was opened", port);
    } else if (measurer_type == VIRTUAL_MEASURER) {
        replace_measurer(factories_.make_virtual());
        LOG_INFO("Virtual measurer was opened");
    } else {
        LOG_WARNING("Unknown type of measurer: {}", measurer_type);
    }
}

void GeneralMeasurer::close_measurer() {
    // The alarm is atomic, so it is cleared without the state lock.
    alarm_overheat_ = false;
    std::shared_ptr<Measurer> closed;
    {
        std::lock_guard state(state_mutex_);
        closed = std::exchange(measurer_, nullptr);
        measurer_type_.clear();
        port_.clear();
        trigger_mode_ = AUTO_TRIGGER_MODE;
    }
    LOG_INFO("{} measurer was closed", closed && closed->is_real() ? "Real" : "Virtual");
}

void GeneralMeasurer::reopen_measurer() {
    std::string type;
    {
        std::lock_guard state(state_mutex_);
        // The type is copied out so the lock is not held while a measurer is made or a task is
        // queued.
        type = measurer_type_;
    }
    if (type == REAL_MEASURER) {
        LOG_INFO("Added task to reopen real measurer");
        // Reopening a real measurer touches the serial port, so that work is left to the worker.
        task_queue_.push(make_reopen_task());
    } else if (type == VIRTUAL_MEASURER) {
        replace_measurer(factories_.make_virtual());
        LOG_INFO("Virtual measurer was reopened");
    } else {
        LOG_WARNING("Unknown type of measurer to reopen: {}", type);
    }
}

bool GeneralMeasurer::ready() {
    const auto measurer = current_measurer();
    if (!measurer) return false;
    if (measurer->has_coefficients()) return true;
    LOG_INFO("Added task to read coefficients from measurer");
    // Each call that finds no table queues another read; the task loads the table later under
    // lock_.
    task_queue_.push({TASK_TO_GET_COEFFICIENTS, [this] { task_to_get_coefficients(); }});
    return false;
}

std::string GeneralMeasurer::get_triggering_mode() const {
    std::lock_guard state(state_mutex_);
    return trigger_mode_;
}

int GeneralMeasurer::get_status_operation() const {
    return operation_status_.get_status();
}

Temperature GeneralMeasurer::temperature() const {
    std::lock_guard state(state_mutex_);
    return temperature_;
}

std::optional<Settings> GeneralMeasurer::get_settings() const {
    std::lock_guard state(state_mutex_);
    if (!measurer_) return std::nullopt;
    return settings_;
}

std::optional<Temperature> GeneralMeasurer::get_temp_probes() const {
    std::lock_guard state(state_mutex_);
    if (!measurer_) return std::nullopt;
    return temperature_;
}

std::optional<Buttons> GeneralMeasurer::get_status_buttons() {
    if (!current_measurer()) return std::nullopt;
    std::lock_guard latch(buttons_mutex_);
    const Buttons pressed = buttons_;
    // The latch is cleared only when it held a press, so a press stays latched until one caller
    // has seen it.
    if (pressed.gray_probe_button || pressed.blue_probe_button) buttons_ = {};
    return pressed;
}

std::optional<Curve> GeneralMeasurer::get_measurement() const {
    const auto measurer = current_measurer();
    if (!measurer) return std::nullopt;
    // Called without lock_, so this can overlap a running measurement on the same object.
    return measurer->get_measurement();
}

std::optional<CoefficientTable> GeneralMeasurer::get_coefficients() const {
    std::shared_ptr<const CoefficientTable> copy;
    {
        std::lock_guard state(state_mutex_);
        if (!measurer_) return std::nullopt;
        copy = coefficients_copy_;
    }
    // The copy stays empty while the measurer's table has not been loaded.
    if (!copy) return std::nullopt;
    return *copy;
}

void GeneralMeasurer::keep_coefficients_copy(Measurer& measurer) {
    // has_coefficients is checked first, so get_coefficients only hands back a table already held.
    if (!measurer.has_coefficients()) return;
    auto table = measurer.get_coefficients();
    if (!table) return;
    auto copy = std::make_shared<const CoefficientTable>(std::move(*table));
    // The table is copied outside state_mutex_; only the pointer swap is locked.
    std::lock_guard state(state_mutex_);
    coefficients_copy_ = std::move(copy);
}

void GeneralMeasurer::queue_client_work(Task task) {
    task.client_work = true;
    // Marking before the push keeps the worker from running the task before the mark is set.
    operation_status_.client_task_queued();
    task_queue_.push(std::move(task));
}

void GeneralMeasurer::set_settings(const Settings& settings, bool client_work) {
    LOG_INFO("Added task to set settings");
    Task task{"task_to_set_settings", [this, settings] { task_to_set_settings(settings); }};
    if (client_work)
        queue_client_work(std::move(task));
    else
        task_queue_.push(std::move(task));
}

void GeneralMeasurer::set_settings(const Settings& new_settings) {
    {
        std::lock_guard state(state_mutex_);
        if (!measurer_) return;
        // Remembered so that read_settings can queue this record again when reading the settings
        // back fails.
        settings_to_be_set_ = new_settings;
    }
    set_settings(new_settings, true);
}

void GeneralMeasurer::set_triggering_mode(const std::string& mode) {
    {
        std::lock_guard state(state_mutex_);
        if (!measurer_) return;
        // Stored at once, so get_triggering_mode and a running Auto loop see the new mode before
        // its task reaches the measurer.
        trigger_mode_ = mode;
    }
    queue_client_work(
        {"task_to_set_triggering_mode", [this, mode] { task_to_set_triggering_mode(mode); }});
}

void GeneralMeasurer::measure() {
    if (!current_measurer()) return;
    LOG_INFO("Added task to measure");
    queue_client_work(make_measure_task());
}

void GeneralMeasurer::calibrate(int calibration_type) {
    if (!current_measurer()) return;
    LOG_INFO("Added task to calibrate");
    queue_client_work(
        {"task_to_calibrate", [this, calibration_type] { task_to_calibrate(calibration_type); }});
}

void GeneralMeasurer::set_coefficients(CoefficientTable new_coefficients) {
    if (!current_measurer()) return;
    LOG_INFO("Added task to set coefficients");
    // The lambda captures a shared pointer, so copies of the task do not copy the table.
    auto table = std::make_shared<const CoefficientTable>(std::move(new_coefficients));
    queue_client_work(
        {"task_to_set_coefficients", [this, table] { task_to_set_coefficients(*table); }});
}

void GeneralMeasurer::read_settings() {
    // The first check avoids taking lock_ when nothing is open; the second, under lock_, catches a
    // close that happened while waiting.
    if (!current_measurer()) return;
    std::lock_guard guard(lock_);
    const auto measurer = current_measurer();
    if (!measurer) return;
    try {
        Settings settings = measurer->get_settings();
        std::lock_guard state(state_mutex_);
        settings_ = std::move(settings);
    } catch (...) {
        // The measurer does not hold what was asked for: ask again (this only queues). The
        // worker's own work: it neither marks the status nor clears a client's failure.
        Settings requested;
        {
            std::lock_guard state(state_mutex_);
            requested = settings_to_be_set_;
        }
        set_settings(requested, false);
    }
}

void GeneralMeasurer::read_status_buttons() {
    if (!current_measurer()) return;
    Buttons pressed;
    {
        std::lock_guard guard(lock_);
        const auto measurer = current_measurer();
        if (!measurer) return;
        // lock_ is released before buttons_mutex_ is taken, so this method never holds both.
        pressed = measurer->get_status_buttons();
    }
    std::lock_guard latch(buttons_mutex_);
    // ORing keeps a press the worker saw until get_status_buttons hands it out, even if later
    // polls report the button released.
    buttons_.gray_probe_button = buttons_.gray_probe_button || pressed.gray_probe_button;
    buttons_.blue_probe_button = buttons_.blue_probe_button || pressed.blue_probe_button;
}

bool GeneralMeasurer::read_temp_probes() {
    if (!current_measurer()) return false;
    Temperature temperature;
    {
        std::lock_guard guard(lock_);
        const auto measurer = current_measurer();
        if (!measurer) return false;
        temperature = measurer->get_temp_probes();
    }
    {
        std::lock_guard state(state_mutex_);
        temperature_ = temperature;
    }
    // The alarm follows each reading: it is set when either probe reports overheat and cleared
    // when neither does.
    alarm_overheat_ = temperature.gray_overheat || temperature.blue_overheat;
    return true;
}

void GeneralMeasurer::read_coefficients() {
    if (!current_measurer()) return;
    std::lock_guard guard(lock_);
    if (const auto measurer = current_measurer()) {
        // The result is dropped; this call loads the table if needed, and keep_coefficients_copy
        // then copies the held table.
        measurer->get_coefficients();
        keep_coefficients_copy(*measurer);
    }
}

Task GeneralMeasurer::make_measure_task() {
    return {TASK_TO_MEASURE, [this] { task_to_measure(); }};
}

Task GeneralMeasurer::make_reopen_task() {
    return {"task_to_reopen_measurer", [this] { task_to_reopen_measurer(); }};
}

// The tasks look for an open measurer when they run: the queue outlives a closed one.

void GeneralMeasurer::task_to_set_settings(const Settings& settings) {
    std::lock_guard guard(lock_);
    // Looked up under lock_, because the measurer may have been closed or replaced since the task
    // was queued.
    if (const auto measurer = current_measurer()) measurer->set_settings(settings);
}

void GeneralMeasurer::task_to_set_triggering_mode(const std::string& mode) {
    if (!current_measurer()) return;
    if (mode == AUTO_TRIGGER_MODE)
        LOG_DEBUG("Set continuous mode for signal generation");
    else
        LOG_DEBUG("Set discontinuous mode for signal generation");
    std::lock_guard guard(lock_);
    if (const auto measurer = current_measurer()) measurer->set_measurement_mode(mode);
}

void GeneralMeasurer::task_to_measure() {
    if (!current_measurer()) return;
    LOG_DEBUG("Measurement started");
    {
        std::lock_guard guard(lock_);
        const auto measurer = current_measurer();
        if (!measurer) return;
        // If measure throws, the requeue below is skipped, so a failed measurement ends an Auto
        // run.
        measurer->measure();
    }
    LOG_DEBUG("Measurement finished");
    // A continuous run goes on until a measurement ends outside "Auto"; the measurements after
    // the first are the worker's own work.
    if (get_triggering_mode() == AUTO_TRIGGER_MODE) task_queue_.push(make_measure_task());
}

void GeneralMeasurer::task_to_calibrate(int calibration_type) {
    std::lock_guard guard(lock_);
    const auto measurer = current_measurer();
    if (!measurer) return;
    try {
        measurer->calibrate(calibration_type);
    } catch (...) {
        // Rows calibrated before the failure keep their new values.
        keep_coefficients_copy(*measurer);
        // The failure reaches the worker only after the partly calibrated table has been copied.
        throw;
    }
    keep_coefficients_copy(*measurer);
}

void GeneralMeasurer::task_to_set_coefficients(const CoefficientTable& coefficients) {
    std::lock_guard guard(lock_);
    if (const auto measurer = current_measurer()) {
        measurer->set_coefficients(coefficients);
        keep_coefficients_copy(*measurer);
    }
}

void GeneralMeasurer::task_to_get_coefficients() {
    try {
        // The guard lives inside the try block, so lock_ is already released when the handler
        // calls reopen_measurer.
        std::lock_guard guard(lock_);
        if (const auto measurer = current_measurer()) {
            measurer->get_coefficients();
            keep_coefficients_copy(*measurer);
        }
    } catch (...) {
        // The instrument went away while its table was read (the measurer has said why): the
        // pass that asked for the table failed, so record it and find the instrument again.
        const auto failure = describe_failure(std::current_exception());
        // A runtime failure is recorded as ASA_CONNECTION_ERROR; any other failure is recorded as
        // INTERNAL_SERVER_ERROR.
        operation_status_.set_status(failure.runtime ? ASA_CONNECTION_ERROR
                                                     : INTERNAL_SERVER_ERROR);
        reopen_measurer();
    }
}

void GeneralMeasurer::task_to_reopen_measurer() {
    // Nothing to reopen once the server has closed the measurer.
    if (!current_measurer()) return;
    std::string port;
    {
        std::lock_guard state(state_mutex_);
        port = port_;
    }
    // lock_ is held across make_real, so no other task reaches the instrument while the port is
    // opened again.
    std::lock_guard guard(lock_);
    std::shared_ptr<Measurer> measurer;
    std::string reason = "no measurer was made";
    try {
        // make_real may throw or return null; in both cases the attempt is logged with reason and
        // retried.
        measurer = factories_.make_real(port);
    } catch (...) {
        reason = describe_failure(std::current_exception()).text;
    }
    if (!measurer) {
        LOG_INFO("Failed to reopen real measurer with {} port: {}", port, reason);
        // Each failed attempt queues another, so the worker keeps retrying until a measurer is
        // made or the measurer is closed.
        task_queue_.push(make_reopen_task());
        return;
    }
    // The same instrument, most likely: its old table answers clients until the new load.
    replace_measurer(std::move(measurer), true);
    LOG_INFO("Real measurer with {} port was reopened", port);
}

}  // namespace mdserver
