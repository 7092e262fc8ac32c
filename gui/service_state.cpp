/*
 * Guards the run's start values and the taking of the responder's and web server's starts with one
 * mutex. stop_all reads and resets, under that same mutex, what was taken.
 */
#include "gui/service_state.hpp"

#include <utility>

namespace gui {

void ServiceState::set_start_values(StartValues values) {
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

StartValues ServiceState::start_values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool ServiceState::take_revealer_start() {
    std::lock_guard lock(mutex_);
    // The take is recorded under the same lock as stop_all, so a start read just before a stop is
    // still counted.
    if (start_event_revealer) taken_.revealer_wakes_server = true;
    return start_event_revealer;
}

bool ServiceState::take_web_start() {
    std::lock_guard lock(mutex_);
    if (start_event_web) taken_.web_reports_stop = true;
    return start_event_web;
}

ServiceState::Stopping ServiceState::stop_all() {
    std::lock_guard lock(mutex_);
    start_event = false;
    start_event_revealer = false;
    start_event_web = false;
    stop_event = true;
    stop_event_revealer = true;
    stop_event_web = true;
    // Hands back what this run's services took and clears the record, so the next run starts with
    // nothing taken.
    return std::exchange(taken_, Stopping{});
}

}  // namespace gui
