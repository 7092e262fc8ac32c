#include "gui/service_threads.hpp"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "mdserver/common/logger.hpp"
#include "mdserver/manager/process_objects.hpp"
#include "mdserver/rpc/server.hpp"
#include "revealer_server/revealer_server.hpp"

namespace gui {

namespace {

using namespace std::chrono_literals;

// As often as the serving loop looks at its start flag while it waits.
constexpr auto IDLE_POLL = 1s;
// Between wake-up calls that were not answered.
constexpr auto WAKE_RETRY_PAUSE = 500ms;

// The serving loop. run_server throws when the server cannot be created (the address cannot
// be bound although nothing answered the port check); the window is told, and the loop goes
// on once the window has withdrawn the start, so that the thread serves the next start.
[[noreturn]] void run_measurer_server(ServiceLinks links) {
    ServiceState& state = *links.state;
    const auto init_info = [&state] {
        StartValues values = state.start_values();
        return mdserver::ServerInitInfo{values.server_ip, values.measurer_type, values.com_port};
    };
    const auto start_event = [&state] { return state.start_event.load(); };
    const auto stop_event = [&state] { return state.stop_event.load(); };
    for (;;) {
        try {
            mdserver::run_server(init_info, start_event, stop_event,
                                 links.tasks_to_check_ports.get(),
                                 links.object_to_emit_signals.get());
        } catch (const std::exception& e) {
            LOG_ERROR("Server could not be started at {}:{}: {}", state.start_values().server_ip,
                      SERVER_PORT, e.what());
            // The measurer is opened before the bind; its serial port is not kept.
            mdserver::general_measurer().close_measurer();
            links.object_to_emit_signals->emit_server_failed();
            while (start_event()) std::this_thread::sleep_for(IDLE_POLL);
        }
    }
}

[[noreturn]] void run_responder(ServiceLinks links) {
    ServiceState& state = *links.state;
    revealer_server::run_revealer_server([&state] { return state.start_values().server_ip; },
                                         [&state] { return state.take_revealer_start(); },
                                         [&state] { return state.stop_event_revealer.load(); },
                                         links.object_to_emit_signals.get());
}

[[noreturn]] void run_web_page_server(ServiceLinks links) {
    ServiceState& state = *links.state;
    web_interface::run_web_server(
        [&state] {
            const StartValues values = state.start_values();
            return web_interface::AddressAndPort{values.server_ip, values.web_server_port};
        },
        [&state] { return state.take_web_start(); },
        [&state] { return state.stop_event_web.load(); }, links.object_to_emit_signals.get(),
        links.site);
}

}  // namespace

void start_service_threads(const ServiceLinks& links) {
    std::thread(run_measurer_server, links).detach();
    std::thread(run_responder, links).detach();
    std::thread(run_web_page_server, links).detach();
}

void wake_server_to_stop(std::shared_ptr<ServiceState> state, std::string server_ip) {
    std::thread([state = std::move(state), server_ip = std::move(server_ip)] {
        // The window clears the stop flag once the server has reported its stop.
        while (state->stop_event) {
            if (revealer_server::send_terminating_request(server_ip)) return;
            std::this_thread::sleep_for(WAKE_RETRY_PAUSE);
        }
    }).detach();
}

}  // namespace gui
