// The web page server of the GUI program: serves the static information site and the
// program's log file over HTTP, one request at a time, started and stopped by two flags.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace web_interface {

inline constexpr int WEB_SERVER_PORT = 8080;
// Seconds that the server waits for a request before it looks at its stop flag again.
inline constexpr int TIMEOUT = 1;

// Told of the web server's start, failure and stop; called on the web server's thread.
// The GUI's signal object implements it and forwards each call as a queued Qt signal.
class WebServerSignals {
public:
    virtual ~WebServerSignals() = default;
    virtual void emit_web_server_started() = 0;
    virtual void emit_web_server_failed() = 0;
    virtual void emit_web_server_stopped() = 0;
};

// What the server serves.
struct WebSite {
    // The web directory; empty: the current working directory when the server is created.
    std::filesystem::path root;
    // The file answered at GET "/log.txt"; empty: that path is an ordinary one.
    std::filesystem::path log_file;
};

class WebServer {
public:
    // A client that has not sent its whole request by then is dropped.
    static constexpr std::chrono::seconds READ_DEADLINE{5};
    // An answer that the client does not take within this is abandoned.
    static constexpr std::chrono::seconds WRITE_DEADLINE{30};

    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Waits at most TIMEOUT seconds for a client, then reads its one request, answers it and
    // closes the connection. Returns false when no client came. Every request, and every
    // failure of a connection, is reported on standard error, not in the log.
    bool handle_request();
    // Releases the listening socket.
    void close();
    // The bound port (useful when created with port 0).
    unsigned short port() const;

private:
    friend std::unique_ptr<WebServer> create_web_server(const std::string&, int, WebServerSignals*,
                                                        const WebSite&);
    struct Impl;
    explicit WebServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Binds the server to the address (empty: all IPv4 interfaces) and port with address reuse,
// logs and signals its start and returns it; on failure logs "Failed to start web-server at
// port ...", signals the failure and returns null. `object_to_emit_signals` may be null.
std::unique_ptr<WebServer> create_web_server(const std::string& server_ip = "",
                                             int server_port = WEB_SERVER_PORT,
                                             WebServerSignals* object_to_emit_signals = nullptr,
                                             const WebSite& site = {});

// What one turn of the thread body did.
enum class WebRun {
    idle,     // the start flag was false; one idle poll has passed
    stopped,  // served until the stop flag, closed the socket, reported the stop
    failed,   // could not bind; waited for the stop flag and reported the stop
};

using AddressAndPort = std::pair<std::string, int>;

// One turn of the thread body: while the start flag is false, waits `idle_poll`; otherwise
// creates a server on the address and port read now, serves until the stop flag is true
// (looking at it at least every TIMEOUT seconds), closes it, logs "Web-server was stopped"
// and signals the stop. When the server cannot be created it waits for the stop flag and
// then signals the stop, so that the next start tries again.
WebRun run_web_server_once(const std::function<AddressAndPort()>& get_server_ip_and_port,
                           const std::function<bool()>& start_event,
                           const std::function<bool()>& stop_event,
                           WebServerSignals* object_to_emit_signals, const WebSite& site,
                           std::chrono::milliseconds idle_poll = std::chrono::seconds{1});

// The web server's thread body: run_web_server_once for ever.
[[noreturn]] void run_web_server(const std::function<AddressAndPort()>& get_server_ip_and_port,
                                 const std::function<bool()>& start_event,
                                 const std::function<bool()>& stop_event,
                                 WebServerSignals* object_to_emit_signals, const WebSite& site);

}  // namespace web_interface
