/*
 * Runs the XML-RPC server. SecureXmlServer keeps a list of registered functions with their input
 * and output parameter tables and hands each function to the endpoint's dispatcher. For a wrapped
 * function, the call's one struct parameter is first checked against the input table. A failed
 * check or a failure inside the function ends in an answer built from the process-wide
 * ASA_ERROR_CODE and ASA_MESSAGE rather than in a fault, so every wrapped call writes those two
 * globals. Parameters attach only to the function added last, so each function must be added
 * before its parameters, and create_server and run_server drive the cycle of opening the measurer,
 * binding, registering and serving one request at a time.
 */
#include "server.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <fmt/format.h>

#include "mdserver/common/logger.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/process_objects.hpp"
#include "mdserver/rpc/rpc_methods.hpp"
#include "mdserver/rpc/version.hpp"
#include "typegate/number_format.hpp"
#include "typegate/typegate.hpp"
#include "xmlrpc/dispatcher.hpp"
#include "xmlrpc/endpoint.hpp"
#include "xmlrpc/errors.hpp"

namespace mdserver {

namespace {

using typegate::Value;

// Short type names used both in the protocol printout and in type-error messages; the trailing "?"
// is reached only by a value outside the four enumerators.
const char* label_of(ParamType type) {
    switch (type) {
        case ParamType::integer:
            return "int";
        case ParamType::floating:
            return "float";
        case ParamType::string:
            return "str";
        case ParamType::list:
            return "list";
    }
    return "?";
}

// An absent bound prints as "None"; a present one is formatted by typegate according to the
// alternative it holds.
std::string text_of(const std::optional<Bound>& bound) {
    if (!bound) return "None";
    return std::visit([](auto number) { return typegate::format_number(number); }, *bound);
}

// One line of the printout, e.g. an integer parameter number_points with bounds 1 and 10000000
// gives "name: number_points, about: points, type: int, min_val: 1, max_val: 10000000".
std::string line_of(const ParamDescriptor& param) {
    return fmt::format("name: {}, about: {}, type: {}, min_val: {}, max_val: {}", param.name,
                       param.about, label_of(param.type), text_of(param.min_val),
                       text_of(param.max_val));
}

// Integers, booleans and doubles compare by value; long double holds every int64 exactly.
long double number_of(const Value& value, const std::string& param_name) {
    // A boolean counts as 0 or 1, so a minimum of 1 accepts true; any other kind, such as text or
    // a list, cannot be compared and becomes a fault, which only happens for a parameter that has
    // a bound.
    switch (value.kind()) {
        case typegate::Kind::boolean:
            return value.as<bool>() ? 1 : 0;
        case typegate::Kind::integer:
            return static_cast<long double>(value.as<std::int64_t>());
        case typegate::Kind::floating:
            return value.as<double>();
        default:
            throw xmlrpc::Fault(xmlrpc::FAULT_CODE,
                                fmt::format("cannot compare {} value of {} with its bounds",
                                            typegate::type_name(value), param_name));
    }
}

// Widening both alternatives to long double lets an int64 bound meet a double value without losing
// either.
long double number_of(const Bound& bound) {
    return std::visit([](auto number) { return static_cast<long double>(number); }, bound);
}

// The members of the call's one struct parameter. A call without it is not answered with a
// status but with a fault: the check itself cannot run.
const typegate::Map& inputs_of(const FuncDir& entry, const typegate::List& params) {
    // Reached only while a parameter table is non-empty, so a function with no input parameters
    // accepts any call, even one with no struct; positional parameters after the first are
    // ignored, as are struct members the table does not name.
    if (params.empty())
        throw xmlrpc::Fault(
            xmlrpc::FAULT_CODE,
            fmt::format("{} takes its inputs as one struct, but the call has no parameters",
                        entry.name));
    const auto* members = params.front().if_is<typegate::Map>();
    if (!members)
        throw xmlrpc::Fault(xmlrpc::FAULT_CODE,
                            fmt::format("{} takes its inputs as one struct, but got {}", entry.name,
                                        typegate::type_name(params.front())));
    return *members;
}

// Built from the globals at the moment of answering, so it carries the code and message just
// written by the check or by the failure handler.
Value status_answer() {
    typegate::Map answer;
    answer.set("status_code", ASA_ERROR_CODE).set("status_msg", ASA_MESSAGE);
    return answer;
}

}  // namespace

// The range check comes before the cast: without it a port of 70000 would wrap to 4464 and bind a
// port nobody asked for.
SecureXmlServer::SecureXmlServer(const std::string& server_ip, int port) : version(VERSION) {
    if (port < 0 || port > 65535)
        throw std::out_of_range(fmt::format("port {} is not a TCP port", port));
    server = std::make_unique<xmlrpc::Endpoint>(server_ip, static_cast<unsigned short>(port));
}

SecureXmlServer::~SecureXmlServer() = default;
SecureXmlServer::SecureXmlServer(SecureXmlServer&&) noexcept = default;
SecureXmlServer& SecureXmlServer::operator=(SecureXmlServer&&) noexcept = default;

void SecureXmlServer::add_function(RpcFunction func, const std::string& func_name,
                                   const std::string& about_func, bool wrapper) {
    // std::list never moves its elements, so the address kept in _last_function and captured by
    // the wrapper lambda stays valid as more functions are added; the wrapper reads the entry at
    // call time, so parameters added after this call still take part in the check.
    auto& entry = _functions.emplace_back(FuncDir{func_name, about_func, {}, {}, std::move(func)});
    _last_function = &entry;
    if (wrapper) {
        server->add_method(func_name, [&entry](const typegate::List& params) {
            return SecureXmlServer::wrapper(entry, params);
        });
    } else {
        server->add_method(func_name, entry.func);
    }
}

void SecureXmlServer::add_input_parameters(const std::string& func_name,
                                           const std::string& param_name,
                                           const std::string& about_param, ParamType param_type,
                                           std::optional<Bound> low_bound,
                                           std::optional<Bound> high_bound) {
    // A name that does not match the function added last is dropped silently, so a parameter
    // registered for an earlier function, or before any add_function, never reaches a table.
    if (!_last_function || _last_function->name != func_name) return;
    _last_function->list_in_params.push_back(
        {param_name, about_param, param_type, low_bound, high_bound});
}

void SecureXmlServer::add_output_parameters(const std::string& func_name,
                                            const std::string& param_name,
                                            const std::string& about_param, ParamType param_type,
                                            std::optional<Bound> low_bound,
                                            std::optional<Bound> high_bound) {
    if (!_last_function || _last_function->name != func_name) return;
    _last_function->list_out_params.push_back(
        {param_name, about_param, param_type, low_bound, high_bound});
}

// Functions appear in registration order, and each parameter line is followed by a blank line.
void SecureXmlServer::print_XML_protocol(std::ostream& out) const {
    out << "Version " << version << '\n';
    for (const auto& entry : _functions) {
        out << "Name of function:  " << entry.name << '\n';
        out << "//*" << entry.about << "*//\n";
        out << "The input parameters of function:\n";
        for (const auto& param : entry.list_in_params) out << line_of(param) << "\n\n";
        out << "The output parameters of function:\n";
        for (const auto& param : entry.list_out_params) out << line_of(param) << "\n\n";
    }
    out.flush();
}

void SecureXmlServer::handle_request() {
    server->handle_request();
}

void SecureXmlServer::close() {
    server->close();
}

Value SecureXmlServer::call(const std::string& func_name, const typegate::List& params) const {
    return server->dispatcher().call(func_name, params);
}

unsigned short SecureXmlServer::port() const {
    return server->port();
}

Value SecureXmlServer::wrapper(const FuncDir& entry, const typegate::List& params) {
    // Clears the code left by the previous call so that a passing check starts from ASA_OK; the
    // message is not cleared.
    ASA_ERROR_CODE = ASA_OK;
    // The check runs outside the try below, so a fault it throws (no struct, a non-numeric value
    // with bounds, a non-finite double) reaches the client as a fault.
    ASA_ERROR_CODE = _validate(entry, params);
    // A failed check answers without calling the function; the check has already written
    // ASA_MESSAGE.
    if (ASA_ERROR_CODE != ASA_OK) return status_answer();

    // Whatever the function's failure, the client gets a status answer, not a fault.
    std::string failure;
    try {
        return entry.func(params);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    // For example, a function named get_temp_probes that throws "device does not answer" leaves
    // the message "Something went wrong: <function get_temp_probes>, device does not answer".
    ASA_ERROR_CODE = INTERNAL_SERVER_ERROR;
    ASA_MESSAGE = fmt::format("Something went wrong: <function {}>, {}", entry.name, failure);
    LOG_ERROR("{}", ASA_MESSAGE);
    return status_answer();
}

int SecureXmlServer::_validate(const FuncDir& entry, const typegate::List& params) {
    // Presence, type and bounds of one parameter before the next; the first failure ends it.
    for (const auto& param : entry.list_in_params) {
        // Members are found by name, so their order in the struct does not matter; a missing
        // member gives ASA_FORMAT_ERROR before its type or bounds are looked at.
        const auto* value = inputs_of(entry, params).find(param.name);
        if (!value) {
            ASA_MESSAGE =
                fmt::format("During {} call ASA_FORMAT_ERROR occurred. Empty field", param.name);
            LOG_ERROR("{}", ASA_MESSAGE);
            return ASA_FORMAT_ERROR;
        }
        // Type comes before bounds, so bounds are only compared for a value whose kind the type
        // check accepted.
        if (const int code = _validate_type(param, *value); code != ASA_OK) return code;
        if (const int code = _validate_bounds(param, *value); code != ASA_OK) return code;
    }
    return ASA_OK;
}

int SecureXmlServer::_validate_type(const ParamDescriptor& param, const Value& value) {
    // Only a type failure counts; a value failure (a non-finite double) is not the
    // client's wrong type and escapes, to be answered with a fault.
    try {
        switch (param.type) {
            case ParamType::integer:
                typegate::validate_int(value);
                break;
            case ParamType::floating:
                typegate::validate_float(value);
                break;
            case ParamType::string:
                typegate::validate_text(value);
                break;
            case ParamType::list:
                break;
        }
    } catch (const typegate::TypeFailure&) {
        ASA_MESSAGE = fmt::format(
            "During {} call ASA_TYPE_ERROR occurred. Wrong data type {}. Must be type {}",
            param.name, typegate::type_name(value), label_of(param.type));
        LOG_ERROR("{}", ASA_MESSAGE);
        return ASA_TYPE_ERROR;
    }
    return ASA_OK;
}

int SecureXmlServer::_validate_bounds(const ParamDescriptor& param, const Value& value) {
    // Float values must lie strictly inside their bounds; integers and booleans may touch them.
    const bool exclusive = value.is<double>();
    if (param.min_val) {
        const auto number = number_of(value, param.name);
        const auto bound = number_of(*param.min_val);
        if (exclusive ? !(number > bound) : number < bound) {
            ASA_MESSAGE = fmt::format(
                "During {} call ASA_VALUE_ERROR occurred. Value less than minimum: {} <= {}",
                param.name, typegate::repr(value), text_of(param.min_val));
            LOG_ERROR("{}", ASA_MESSAGE);
            return ASA_VALUE_ERROR;
        }
    }
    // The maximum is checked only after the minimum has passed, so a value outside both reports
    // the minimum.
    if (param.max_val) {
        const auto number = number_of(value, param.name);
        const auto bound = number_of(*param.max_val);
        if (exclusive ? !(number < bound) : number > bound) {
            ASA_MESSAGE = fmt::format(
                "During {} call ASA_VALUE_ERROR occurred. Value more than maximum: {} >= {}",
                param.name, typegate::repr(value), text_of(param.max_val));
            LOG_ERROR("{}", ASA_MESSAGE);
            return ASA_VALUE_ERROR;
        }
    }
    return ASA_OK;
}

}  // namespace mdserver

// ---- Start, serving loop and address ----------------------------------------------------

namespace mdserver {

// An empty string and an absent option are treated alike; the measurer is opened when either the
// type or the port is given, with "" passed for the other.
SecureXmlServer create_server(const std::string& server_ip,
                              const std::optional<std::string>& measurer_type,
                              const std::optional<std::string>& com_port, bool print_help) {
    const std::string type = measurer_type.value_or("");
    const std::string port = com_port.value_or("");
    if (!type.empty() || !port.empty()) general_measurer().open_measurer(type, port);

    // Only the address comes from the caller; the port is always SERVER_PORT.
    SecureXmlServer server(server_ip, SERVER_PORT);
    LOG_INFO("Server is listening address {}:{}", server_ip, SERVER_PORT);
    // Registration finishes before the help printout, so the printout lists every registered
    // function.
    register_rpc_methods(server, general_measurer(), process_status_pair());
    if (print_help) {
        server.print_XML_protocol(std::cout);
        std::cout.flush();
    }
    return server;
}

void run_server(const std::function<ServerInitInfo()>& get_init_info,
                const std::function<bool()>& start_event, const std::function<bool()>& stop_event,
                PortCheckTasks* tasks_to_check_ports, ServerSignals* object_to_emit_signals) {
    // While the server is down, each pass either starts it, runs one pending port check, or sleeps
    // one second, so port checks run only while no server is serving.
    for (;;) {
        if (start_event()) {
            const ServerInitInfo info = get_init_info();
            SecureXmlServer server =
                create_server(info.server_ip, info.measurer_type, info.com_port, info.print_help);
            if (object_to_emit_signals) object_to_emit_signals->emit_server_started();
            // The stop condition is looked at between requests only.
            while (!stop_event()) server.handle_request();
            // The measurer is closed before the endpoint and before the stopped signal, so a
            // listener of that signal sees the device already released.
            general_measurer().close_measurer();
            server.close();
            LOG_INFO("Server was stopped");
            if (object_to_emit_signals) object_to_emit_signals->emit_server_stopped();
        } else if (tasks_to_check_ports && !tasks_to_check_ports->is_empty()) {
            tasks_to_check_ports->perform_task();
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
}

std::string get_ip_address() {
    const char* configured = std::getenv("ASA_ROUTE_PROBE_ADDRESS");
    // An unset or empty environment variable falls back to the default address.
    const std::string public_address = configured && *configured ? configured : "8.8.8.8";
    try {
        // Connecting a datagram socket only picks the route; nothing is sent.
        boost::asio::io_context ioc;
        boost::asio::ip::udp::socket probe(ioc);
        // The operating system chooses the outgoing interface at connect, and local_endpoint then
        // reports that interface's address.
        probe.connect({boost::asio::ip::make_address_v4(public_address), 80});
        return probe.local_endpoint().address().to_string();
    } catch (const std::exception& e) {
        // An address that does not parse and a network with no route both end here with an empty
        // string.
        LOG_ERROR("Server can't get IP address: {}", e.what());
        return "";
    }
}

}  // namespace mdserver
