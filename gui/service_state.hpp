// What the window shares with its three service threads: the start and stop flags of each
// service and the values of the current run. Only the GUI thread writes them; the service
// threads read them whenever they poll. The threads never end, so they share it by pointer
// and it outlives the window.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "gui/service_ports.hpp"

namespace gui {

// What a run of the services is started with.
struct StartValues {
    std::string server_ip;      // where the XML-RPC and web servers listen
    std::string measurer_type;  // "virtual" or "real"
    std::string com_port;       // the serial-port text ("virtual" for the virtual measurer)
    int web_server_port = WEB_SERVER_PORT;
};

class ServiceState {
public:
    // Each service's flags. The stop flag is written before the start flag, so that a thread
    // that sees its start never sees the stop flag of the run before.
    std::atomic<bool> start_event{false}, stop_event{false};
    std::atomic<bool> start_event_revealer{false}, stop_event_revealer{false};
    std::atomic<bool> start_event_web{false}, stop_event_web{false};

    // GUI thread: the values of the run about to start, written before any start flag.
    void set_start_values(StartValues values);
    // Service threads, once they have seen their start flag.
    StartValues start_values() const;

    // The responder's and the web server's start flags as their threads read them. A
    // service that has seen its start true reports its stop (the responder after it has
    // woken the XML-RPC server); one that has not stays idle at a stop and reports nothing.
    bool take_revealer_start();
    bool take_web_start();

    // What the services that took their start in the run being stopped will do.
    struct Stopping {
        bool revealer_wakes_server = false;  // otherwise nothing wakes it: the caller must
        bool web_reports_stop = false;
    };
    // GUI thread: every start flag false, every stop flag true.
    Stopping stop_all();

private:
    mutable std::mutex mutex_;
    StartValues values_;
    // Guarded by the mutex, together with the reads of the start flags that set them, so
    // that a start taken is never missed by stop_all.
    Stopping taken_;
};

}  // namespace gui
