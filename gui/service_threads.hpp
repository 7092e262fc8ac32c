// The three service threads of the launcher: the XML-RPC server, the discovery responder and
// the web page server. Each polls its flags in the shared state for the whole program run;
// they are never joined, the process ends under them.
#pragma once

#include <memory>
#include <string>

#include "gui/object_for_sending_msg.hpp"
#include "gui/queue_for_tasks.hpp"
#include "gui/service_state.hpp"
#include "web_interface_for_gui/web_interface_for_gui.hpp"

namespace gui {

// What the threads use besides the flags. Shared, since the threads outlive every owner.
struct ServiceLinks {
    std::shared_ptr<ServiceState> state;
    std::shared_ptr<QueueForTasks> tasks_to_check_ports;
    std::shared_ptr<ObjectForSendingMSG> object_to_emit_signals;
    web_interface::WebSite site;
};

// Starts the three threads, detached.
void start_service_threads(const ServiceLinks& links);

// Wakes the XML-RPC server at server_ip, which waits for a request before it looks at its
// stop flag, when the responder will not: sends the terminating request from a thread of its
// own until one is answered or the stop flag is cleared.
void wake_server_to_stop(std::shared_ptr<ServiceState> state, std::string server_ip);

}  // namespace gui
