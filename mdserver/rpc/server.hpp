// The XML-RPC server of the instrument: a registry of RPC functions with their parameter
// tables, and the call wrapper that checks each call against its table.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "typegate/value.hpp"

namespace xmlrpc {
class Endpoint;
}

namespace mdserver {

// Declared kind of a parameter. The check runs typegate's checker of that kind; a list
// parameter is not checked.
enum class ParamType { integer, floating, string, list };

// A parameter bound; integer bounds print as integers, float bounds keep their fraction.
using Bound = std::variant<std::int64_t, double>;

struct ParamDescriptor {
    std::string name;
    std::string about;
    ParamType type = ParamType::integer;
    std::optional<Bound> min_val;
    std::optional<Bound> max_val;
};

// An RPC function takes the call's positional parameters and returns its answer.
using RpcFunction = std::function<typegate::Value(const typegate::List&)>;

// One registered RPC function.
struct FuncDir {
    std::string name;
    std::string about;
    // Drives the parameter check.
    std::vector<ParamDescriptor> list_in_params;
    // Documentation only: answers are never compared with it.
    std::vector<ParamDescriptor> list_out_params;
    RpcFunction func;
};

class SecureXmlServer {
public:
    // Binds and listens on (server_ip, port) at once, with address reuse; an empty address
    // binds all interfaces. Throws boost::system::system_error when the address cannot be
    // bound (in use, not on this computer).
    SecureXmlServer(const std::string& server_ip, int port);
    ~SecureXmlServer();
    SecureXmlServer(SecureXmlServer&&) noexcept;
    SecureXmlServer& operator=(SecureXmlServer&&) noexcept;

    // Registers `func` under `func_name`, behind the call wrapper unless `wrapper` is false,
    // and makes it the entry that parameter registrations attach to.
    void add_function(RpcFunction func, const std::string& func_name, const std::string& about_func,
                      bool wrapper = true);

    // Append a parameter to the input (checked) or output (documented) table of the
    // function added last. A `func_name` other than that function's name adds nothing.
    void add_input_parameters(const std::string& func_name, const std::string& param_name,
                              const std::string& about_param, ParamType param_type,
                              std::optional<Bound> low_bound = std::nullopt,
                              std::optional<Bound> high_bound = std::nullopt);
    void add_output_parameters(const std::string& func_name, const std::string& param_name,
                               const std::string& about_param, ParamType param_type,
                               std::optional<Bound> low_bound = std::nullopt,
                               std::optional<Bound> high_bound = std::nullopt);

    // The whole registered protocol as plain text (the --help printout).
    void print_XML_protocol(std::ostream& out = std::cout) const;

    // Blocks until one request has been read, dispatched and answered (or its connection
    // has failed, which is reported on standard error).
    void handle_request();
    // Releases the listening socket.
    void close();

    // Runs a registered function as a request would, without the network: wrapped
    // functions are checked and answer the status pair on failure. Throws xmlrpc::Fault
    // for an unknown name, and whatever a request would turn into a fault.
    typegate::Value call(const std::string& func_name, const typegate::List& params) const;

    const std::list<FuncDir>& functions() const { return _functions; }
    // The bound port (useful when constructed with port 0).
    unsigned short port() const;

private:
    static typegate::Value wrapper(const FuncDir& entry, const typegate::List& params);
    static int _validate(const FuncDir& entry, const typegate::List& params);
    static int _validate_type(const ParamDescriptor& param, const typegate::Value& value);
    static int _validate_bounds(const ParamDescriptor& param, const typegate::Value& value);

    std::unique_ptr<xmlrpc::Endpoint> server;
    // A list, so that entries keep their address: the wrapper refers to the live entry.
    std::list<FuncDir> _functions;
    std::string version;
    FuncDir* _last_function = nullptr;
};

// The arguments of create_server for one start of the server.
struct ServerInitInfo {
    std::string server_ip;
    std::optional<std::string> measurer_type;
    std::optional<std::string> com_port;
    bool print_help = false;
};

// Opens the measurer (when a type or port is given), binds the endpoint on
// (server_ip, SERVER_PORT), registers the ten RPC functions and, with print_help, prints the
// protocol. A bind failure is thrown and leaves the measurer open.
SecureXmlServer create_server(const std::string& server_ip,
                              const std::optional<std::string>& measurer_type = {},
                              const std::optional<std::string>& com_port = {},
                              bool print_help = false);

// Port checks that the serving loop runs while the server is not started.
class PortCheckTasks {
public:
    virtual ~PortCheckTasks() = default;
    virtual bool is_empty() = 0;
    // Runs the oldest task to its end on the calling thread; it reports its result itself.
    virtual void perform_task() = 0;
};

// Told when the server has started and when it has stopped; called on the loop's thread.
class ServerSignals {
public:
    virtual ~ServerSignals() = default;
    virtual void emit_server_started() = 0;
    virtual void emit_server_stopped() = 0;
};

// The serving loop of both programs: waits for the start condition, creates the server,
// serves one request at a time and, once the stop condition holds after a request, closes
// the measurer and the endpoint and waits again. Never returns; a failure of create_server
// is thrown to the caller.
[[noreturn]] void run_server(
    const std::function<ServerInitInfo()>& get_init_info,
    const std::function<bool()>& start_event = [] { return true; },
    const std::function<bool()>& stop_event = [] { return false; },
    PortCheckTasks* tasks_to_check_ports = nullptr,
    ServerSignals* object_to_emit_signals = nullptr);

// The IPv4 address of the local interface that routes to the public network, or "" (logged)
// when there is none. The public address probed is ASA_ROUTE_PROBE_ADDRESS, by default
// 8.8.8.8; nothing is sent to it.
std::string get_ip_address();

}  // namespace mdserver
