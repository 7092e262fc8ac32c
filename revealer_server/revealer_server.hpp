// The discovery responder: answers a UDP request on port 8008 with a fixed datagram, so that
// client software finds the server on the local network. At every stop it also wakes the
// XML-RPC server's thread, which waits for requests without a time limit, with one harmless
// XML-RPC call (the terminating request).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mdserver/rpc/version.hpp"

namespace revealer_server {

inline constexpr const char* REVEALER_SERVER_IP_ADDRESS = "0.0.0.0";
inline constexpr unsigned short REVEALER_SERVER_PORT = 8008;
// The answer to every valid request; the hardware address is always zero.
inline constexpr std::string_view REVEALER_RESPONSE =
    "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00";

// Told of the responder's start, failure and stop; called on the responder's thread.
// The GUI's signal object implements it and forwards each call as a queued Qt signal.
class RevealerSignals {
public:
    virtual ~RevealerSignals() = default;
    virtual void emit_revealer_server_started() = 0;
    virtual void emit_revealer_server_failed() = 0;
    virtual void emit_revealer_server_stopped() = 0;
};

// Where the responder listens and whom it wakes. The defaults are those of the program;
// tests choose free ports and shorter pauses.
struct RevealerSettings {
    std::string address = REVEALER_SERVER_IP_ADDRESS;
    unsigned short port = REVEALER_SERVER_PORT;          // 0 picks a free port
    unsigned short server_port = mdserver::SERVER_PORT;  // where the terminating request goes
    std::chrono::milliseconds idle_poll{1000};           // start flag tested this often while idle
    std::chrono::milliseconds slice{500};        // stop flag tested this often while running
    std::chrono::milliseconds retry_pause{500};  // between failed terminating requests
    std::chrono::milliseconds request_deadline{10'000};  // for one terminating request
};

// Owns the responder's private event loop and, from the first run on, its UDP endpoint.
// Every member but local_port() belongs to the one thread that calls run_cycle().
class RevealerServer {
public:
    // `object_to_emit_signals` may be null: then nobody is told.
    explicit RevealerServer(RevealerSignals* object_to_emit_signals = nullptr,
                            RevealerSettings settings = {});
    ~RevealerServer();
    RevealerServer(const RevealerServer&) = delete;
    RevealerServer& operator=(const RevealerServer&) = delete;

    enum class Cycle {
        idle,       // the start flag was false; one idle poll has passed
        stopped,    // served until the stop flag, woke the XML-RPC server, reported the stop
        abandoned,  // served until the stop flag, which was cleared before a terminating request
                    // got through
    };

    // One turn of the thread body. While the start flag is false, waits one idle poll.
    // Otherwise reads the server IP once, creates the endpoint if this is the first run
    // (a failure is logged and signalled and never retried), answers requests until the
    // stop flag is true, and then sends the terminating request until one succeeds or the
    // stop flag is cleared.
    Cycle run_cycle(const std::function<std::string()>& get_server_ip,
                    const std::function<bool()>& start_event,
                    const std::function<bool()>& stop_event);

    // The bound UDP port, 0 before the endpoint exists or when it could not be made.
    // Safe from any thread.
    unsigned short local_port() const;

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

// One terminating request: an XML-RPC call of get_status_buttons to the XML-RPC server at
// server_ip (empty or the wildcard address: the loopback address) and server_port. True when
// it was answered, and when nothing listens there any more: a client's request woke the
// server first and it has stopped, so nothing is left to wake. Any other failure is logged.
// Blocks for at most `deadline`.
bool send_terminating_request(const std::string& server_ip,
                              unsigned short server_port = mdserver::SERVER_PORT,
                              std::chrono::milliseconds deadline = std::chrono::seconds{10});

// The responder's thread body: run_cycle for ever, on a RevealerServer of its own.
// The callables are read at the moment of use: the IP address of the XML-RPC server (empty
// when it listens on all interfaces), the start flag and the stop flag.
[[noreturn]] void run_revealer_server(const std::function<std::string()>& get_server_ip,
                                      const std::function<bool()>& start_event,
                                      const std::function<bool()>& stop_event,
                                      RevealerSignals* object_to_emit_signals,
                                      const RevealerSettings& settings = {});

}  // namespace revealer_server
