// A SecureXmlServer with sample functions, for driving it from a real XML-RPC client.
// Usage: server_sample_host ADDRESS PORT; prints "port N" once it listens, then serves.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mdserver/common/status_code.hpp"
#include "mdserver/rpc/server.hpp"

namespace {

using mdserver::ParamType;
using typegate::Map;
using typegate::Value;

// Reads the globals at answer time; after a passing wrapped call the code is ASA_OK, because the
// wrapper resets it before the check.
Value status_pair() {
    return Map{}
        .set("status_code", mdserver::ASA_ERROR_CODE)
        .set("status_msg", mdserver::ASA_MESSAGE);
}

void register_samples(mdserver::SecureXmlServer& server) {
    server.add_function([](const typegate::List&) { return status_pair(); }, "set_settings",
                        "Function sets measurement settings to device");
    // Bounds are given as integers even for float parameters; since a received double is checked
    // strictly, probe_signal_frequency rejects 0.0 and 1e11 and accepts values between them.
    server.add_input_parameters("set_settings", "desc_frequency", "Not used", ParamType::floating);
    server.add_input_parameters("set_settings", "probe_signal_frequency", "Hz", ParamType::floating,
                                0, 100000000000);
    server.add_input_parameters("set_settings", "number_points", "points", ParamType::integer, 1,
                                10000000);
    server.add_input_parameters("set_settings", "number_charge_points", "Not used",
                                ParamType::integer);
    server.add_input_parameters("set_settings", "max_voltage", "V", ParamType::floating, 0);
    server.add_input_parameters("set_settings", "max_current", "mA", ParamType::floating, 0);
    server.add_input_parameters("set_settings", "measure_flags", "Not used", ParamType::integer);
    server.add_input_parameters("set_settings", "current_model_type", "model", ParamType::string);
    server.add_input_parameters("set_settings", "current_model_nominal", "Ohm or F",
                                ParamType::floating);
    server.add_input_parameters("set_settings", "trigger_mode", "Auto or Manual",
                                ParamType::string);

    server.add_function([](const typegate::List&) { return status_pair(); }, "calibrate",
                        "Function calls calibration");
    // An integer is checked inclusively, so 0 through 5 pass and 6 is answered with
    // ASA_VALUE_ERROR.
    server.add_input_parameters("calibrate", "type", "Value corresponds type of calibration",
                                ParamType::integer, 0, 5);

    server.add_function(
        [](const typegate::List&) {
            // One thousand points: current runs from 0 to 0.999 in steps of 0.001 and voltage from
            // 0 down to -499.5; with no input parameters, any call reaches this body.
            typegate::List current, voltage;
            for (int i = 0; i < 1000; ++i) {
                current.push_back(i * 1e-3);
                voltage.push_back(-i * 0.5);
            }
            return Value(Map{}
                             .set("current", current)
                             .set("voltage", voltage)
                             .set("status_code", mdserver::ASA_ERROR_CODE)
                             .set("status_msg", mdserver::ASA_MESSAGE));
        },
        "get_ivc", "Function returns IV-curve");

    // Always throws, so a call shows the wrapper's INTERNAL_SERVER_ERROR answer instead of a
    // fault.
    server.add_function(
        [](const typegate::List&) -> Value { throw std::runtime_error("device does not answer"); },
        "get_temp_probes", "Function returns temperatures of probes");
    // Answers a struct with a null member, to see how the client receives it.
    server.add_function(
        [](const typegate::List&) { return Value(Map{}.set("blue_temp", nullptr)); }, "get_nothing",
        "Answers a null value");
    // 1 << 31 is 2147483648, one past the largest signed 32-bit integer.
    server.add_function(
        [](const typegate::List&) { return Value(Map{}.set("big", std::int64_t{1} << 31)); },
        "get_big", "Answers an integer beyond 32 bits");

    // Registered with wrapper false: no table check runs, the status code is not reset, and the
    // invalid_argument thrown for any parameter is not turned into a status answer.
    server.add_function(
        [](const typegate::List& params) {
            if (!params.empty())
                throw std::invalid_argument("get_last_operation_status takes no parameters");
            return Value(Map{}.set("operation_status", mdserver::ASA_OK));
        },
        "get_last_operation_status", "Function returns execution status of last operation", false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ADDRESS PORT\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for a non-numeric port, and port 0 lets the system pick a free one, which is
    // why the bound port is printed.
    mdserver::SecureXmlServer server(argv[1], std::atoi(argv[2]));
    register_samples(server);
    std::printf("port %u\n", server.port());
    // Flushed so that a parent reading through a pipe sees the port line before it sends the first
    // request.
    std::fflush(stdout);
    // Serves forever; the process can only be ended from outside.
    for (;;) server.handle_request();
}
