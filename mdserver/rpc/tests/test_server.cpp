// The registry and the call wrapper: parameter check, status pair, failures, printout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

#include <boost/system/system_error.hpp>

#include "mdserver/common/logger.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/rpc/server.hpp"
#include "typegate/failure.hpp"
#include "xmlrpc/client.hpp"
#include "xmlrpc/errors.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace {

using mdserver::ParamType;
using typegate::Map;
using typegate::Value;

// Port 0 is passed to the constructors so the system picks a free port; port() gives the one
// actually bound.
constexpr const char* HOST = "127.0.0.62";

// A registry shaped like the instrument's: a struct-taking function with float, int, text
// and list inputs, one with a small int range, one without inputs, one unwrapped.
class Registry : public testing::Test {
protected:
    Registry() : server(HOST, 0) {
        // counting lets each case see whether the function itself ran.
        server.add_function(counting("set_settings"), "set_settings", "Sets things");
        // Float bounds are exclusive: 0.0 fails as "0.0 <= 0" and 100000000000.0 as
        // "100000000000.0 >= 100000000000", while 1e-06 and 99999999999.0 pass.
        server.add_input_parameters("set_settings", "probe_signal_frequency", "Hz",
                                    ParamType::floating, 0, 100000000000);
        // Integer bounds are inclusive: 1 and 10000000 pass, while 0 and 10000001 fail, and the
        // messages still print <= and >=.
        server.add_input_parameters("set_settings", "number_points", "points", ParamType::integer,
                                    1, 10000000);
        // A minimum only: 0.5 itself fails, the next double above it passes, and no maximum
        // applies.
        server.add_input_parameters("set_settings", "max_voltage", "V", ParamType::floating, 0.5);
        server.add_input_parameters("set_settings", "trigger_mode", "mode", ParamType::string);
        // A case below sets this member to 7 and expects the call to pass.
        server.add_input_parameters("set_settings", "values", "anything", ParamType::list);

        server.add_function(counting("calibrate"), "calibrate", "Calibrates");
        // Range 0 to 5 inclusive; true is accepted here as an integer, while a bool for a float
        // member is a type error.
        server.add_input_parameters("calibrate", "type", "kind", ParamType::integer, 0, 5);
        // Not the function added last: silently ignored.
        server.add_input_parameters("set_settings", "late", "ignored", ParamType::integer);

        // Wrapped by default, so its exception becomes an INTERNAL_SERVER_ERROR answer instead of
        // leaving the call.
        server.add_function(
            [](const typegate::List&) -> Value { throw std::runtime_error("device gone"); },
            "broken", "Always fails");
        // The false argument registers it without the wrapper, so over the network its exception
        // arrives as a fault with code 1.
        server.add_function(
            [](const typegate::List&) -> Value { throw std::runtime_error("no check here"); },
            "unwrapped", "Not wrapped", false);
    }

    // Counts runs per name and answers whatever ASA_ERROR_CODE and ASA_MESSAGE hold at that
    // moment, so each answer shows what the wrapper left in the globals.
    mdserver::RpcFunction counting(const std::string& what) {
        return [this, what](const typegate::List&) {
            ++calls[what];
            return Value(Map{}
                             .set("status_code", mdserver::ASA_ERROR_CODE)
                             .set("status_msg", mdserver::ASA_MESSAGE));
        };
    }

    // Passes every check; each case changes or removes one member of it.
    static Map good_settings() {
        Map settings;
        settings.set("probe_signal_frequency", 100.0)
            .set("number_points", 100)
            .set("max_voltage", 5.0)
            .set("trigger_mode", "Manual")
            .set("values", typegate::List{1, 2});
        return settings;
    }

    // The two-member answer a checked call returns, with the code first.
    static Value status(int code, const std::string& message) {
        return Map{}.set("status_code", code).set("status_msg", message);
    }

    mdserver::SecureXmlServer server;
    // Runs per function name, filled by counting and cleared before each case.
    std::map<std::string, int> calls;
};

struct CheckCase {
    const char* function;
    const char* member;
    Value value;  // replaces the member; a null value removes it
    int code;
    std::string message;
    const char* logger;  // function whose log line carries the message
};

TEST_F(Registry, ChecksEachParameterAndReportsTheFirstFailure) {
    const std::vector<CheckCase> cases = {
        {"set_settings", "probe_signal_frequency", 0.0, mdserver::ASA_VALUE_ERROR,
         "During probe_signal_frequency call ASA_VALUE_ERROR occurred. Value less than minimum: "
         "0.0 <= 0",
         "_validate_bounds"},
        {"set_settings", "probe_signal_frequency", 100000000000.0, mdserver::ASA_VALUE_ERROR,
         "During probe_signal_frequency call ASA_VALUE_ERROR occurred. Value more than maximum: "
         "100000000000.0 >= "
         "100000000000",
         "_validate_bounds"},
        {"set_settings", "probe_signal_frequency", 99999999999.0, mdserver::ASA_OK, "", nullptr},
        {"set_settings", "probe_signal_frequency", 1e-06, mdserver::ASA_OK, "", nullptr},
        {"set_settings", "probe_signal_frequency", 100, mdserver::ASA_TYPE_ERROR,
         "During probe_signal_frequency call ASA_TYPE_ERROR occurred. Wrong data type int. Must be "
         "type float",
         "_validate_type"},
        {"set_settings", "probe_signal_frequency", true, mdserver::ASA_TYPE_ERROR,
         "During probe_signal_frequency call ASA_TYPE_ERROR occurred. Wrong data type bool. Must "
         "be type float",
         "_validate_type"},
        {"set_settings", "number_points", 1, mdserver::ASA_OK, "", nullptr},
        {"set_settings", "number_points", 10000000, mdserver::ASA_OK, "", nullptr},
        {"set_settings", "number_points", 0, mdserver::ASA_VALUE_ERROR,
         "During number_points call ASA_VALUE_ERROR occurred. Value less than minimum: 0 <= 1",
         "_validate_bounds"},
        {"set_settings", "number_points", 10000001, mdserver::ASA_VALUE_ERROR,
         "During number_points call ASA_VALUE_ERROR occurred. Value more than maximum: 10000001 >= "
         "10000000",
         "_validate_bounds"},
        {"set_settings", "number_points", 100.0, mdserver::ASA_TYPE_ERROR,
         "During number_points call ASA_TYPE_ERROR occurred. Wrong data type float. Must be type "
         "int",
         "_validate_type"},
        {"set_settings", "number_points", "100", mdserver::ASA_TYPE_ERROR,
         "During number_points call ASA_TYPE_ERROR occurred. Wrong data type str. Must be type int",
         "_validate_type"},
        {"set_settings", "number_points", typegate::Null{}, mdserver::ASA_FORMAT_ERROR,
         "During number_points call ASA_FORMAT_ERROR occurred. Empty field", "_validate"},
        {"set_settings", "max_voltage", 0.5, mdserver::ASA_VALUE_ERROR,
         "During max_voltage call ASA_VALUE_ERROR occurred. Value less than minimum: 0.5 <= 0.5",
         "_validate_bounds"},
        {"set_settings", "max_voltage", 0.5000000000000001, mdserver::ASA_OK, "", nullptr},
        {"set_settings", "trigger_mode", typegate::Bytes{"Auto"}, mdserver::ASA_TYPE_ERROR,
         "During trigger_mode call ASA_TYPE_ERROR occurred. Wrong data type bytes. Must be type "
         "str",
         "_validate_type"},
        {"set_settings", "values", 7, mdserver::ASA_OK, "", nullptr},
        {"calibrate", "type", 5, mdserver::ASA_OK, "", nullptr},
        {"calibrate", "type", true, mdserver::ASA_OK, "", nullptr},
        {"calibrate", "type", 6, mdserver::ASA_VALUE_ERROR,
         "During type call ASA_VALUE_ERROR occurred. Value more than maximum: 6 >= 5",
         "_validate_bounds"},
        {"calibrate", "type", -1, mdserver::ASA_VALUE_ERROR,
         "During type call ASA_VALUE_ERROR occurred. Value less than minimum: -1 <= 0",
         "_validate_bounds"},
        {"calibrate", "type", typegate::List{}, mdserver::ASA_TYPE_ERROR,
         "During type call ASA_TYPE_ERROR occurred. Wrong data type list. Must be type int",
         "_validate_type"},
    };
    for (const auto& c : cases) {
        // The trace names the function, member and value, so a failing case can be told apart
        // among the loop's iterations.
        SCOPED_TRACE(std::string(c.function) + "." + c.member + " = " + typegate::repr(c.value));
        // calibrate starts from type 0, which passes, so only the case's member decides the
        // outcome.
        Map inputs =
            std::string(c.function) == "calibrate" ? Map{}.set("type", 0) : good_settings();
        if (c.value.is_null()) {
            // A null case value removes the member, which the check reports as ASA_FORMAT_ERROR
            // "Empty field".
            std::erase_if(inputs.entries, [&](const auto& e) { return e.key == Value(c.member); });
        } else {
            inputs.set(c.member, c.value);
        }
        // Set before each call to show that a passing check leaves the message as it was.
        mdserver::ASA_MESSAGE = "earlier failure";
        calls.clear();
        // Lives for one iteration, so it holds only this call's log lines.
        testing_support::LogCapture log;

        const auto answer = server.call(c.function, {inputs});

        // The global code is set on every checked call, to ASA_OK as well when the check passes.
        EXPECT_EQ(mdserver::ASA_ERROR_CODE, c.code);
        if (c.code == mdserver::ASA_OK) {
            EXPECT_EQ(calls[c.function], 1) << "the function runs once the check passes";
            EXPECT_EQ(answer, status(mdserver::ASA_OK, "earlier failure"))
                << "the message is never reset";
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(calls[c.function], 0) << "a failed check keeps the function from running";
            EXPECT_EQ(answer, status(c.code, c.message));
            EXPECT_EQ(mdserver::ASA_MESSAGE, c.message);
            const auto line = log.text();
            // The line reads " - ERROR - server.", the checking step named in the case, ": ", the
            // message and a newline; for example number_points 0 logs under _validate_bounds with
            // "Value less than minimum: 0 <= 1".
            EXPECT_NE(
                line.find(std::string(" - ERROR - server.") + c.logger + ": " + c.message + "\n"),
                std::string::npos)
                << line;
        }
    }
}

TEST_F(Registry, ChecksParametersInTableOrder) {
    // The first entry has the wrong type and a later one is missing: the type failure wins.
    Map inputs = good_settings();
    inputs.set("probe_signal_frequency", "fast");
    std::erase_if(inputs.entries, [](const auto& e) { return e.key == Value("trigger_mode"); });
    // ASA_TYPE_ERROR rather than ASA_FORMAT_ERROR shows that the walk stops at the first failing
    // row.
    EXPECT_EQ(server.call("set_settings", {inputs}).member("status_code")->as<std::int64_t>(),
              mdserver::ASA_TYPE_ERROR);

    // Members outside the table are ignored; so are parameters after the first.
    inputs = good_settings();
    inputs.set("unknown", nullptr);
    EXPECT_EQ(
        server.call("set_settings", {inputs, 1, "x"}).member("status_code")->as<std::int64_t>(),
        mdserver::ASA_OK);
}

TEST_F(Registry, FailingFunctionAnswersInternalServerError) {
    testing_support::LogCapture log;
    // The message names the function as "<function broken>" followed by the exception text.
    EXPECT_EQ(server.call("broken", {}),
              status(mdserver::INTERNAL_SERVER_ERROR,
                     "Something went wrong: <function broken>, device gone"));
    // The wrapper also leaves INTERNAL_SERVER_ERROR in the global code.
    EXPECT_EQ(mdserver::ASA_ERROR_CODE, mdserver::INTERNAL_SERVER_ERROR);
    // Logged under server.wrapper, not under a checking step.
    EXPECT_NE(
        log.text().find(
            " - ERROR - server.wrapper: Something went wrong: <function broken>, device gone\n"),
        std::string::npos)
        << log.text();

    // The next good call answers 0 and still carries the failure's text.
    EXPECT_EQ(server.call("calibrate", {Map{}.set("type", 1)}),
              status(mdserver::ASA_OK, "Something went wrong: <function broken>, device gone"));
}

TEST_F(Registry, CallsTheCheckCannotRunAreFaultsAndLeaveTheStatusAlone) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        typegate::List params;
    };
    // Each case makes the check itself throw: no parameters, a first parameter that is not a map,
    // or a non-finite float.
    const std::vector<Case> cases = {
        {"no parameters", {}},
        {"first parameter a list", {typegate::List{good_settings()}}},
        {"first parameter text", {"probe_signal_frequency"}},
        {"infinite float", {good_settings().set("probe_signal_frequency", inf)}},
        {"NaN float", {good_settings().set("max_voltage", nan)}},
    };
    for (const auto& c : cases) {
        // Reset before each case, so that unchanged values afterwards show the failed check wrote
        // nothing.
        mdserver::ASA_MESSAGE = "untouched";
        mdserver::ASA_ERROR_CODE = mdserver::ASA_OK;
        calls.clear();
        testing_support::LogCapture log;
        // The exception leaves call(); the function is not run and nothing is logged.
        EXPECT_ANY_THROW(server.call("set_settings", c.params)) << c.what;
        EXPECT_EQ(mdserver::ASA_ERROR_CODE, mdserver::ASA_OK) << c.what;
        EXPECT_EQ(mdserver::ASA_MESSAGE, "untouched") << c.what;
        EXPECT_EQ(calls["set_settings"], 0) << c.what;
        EXPECT_EQ(log.text(), "") << c.what;
    }
    // A function without inputs never looks at its parameters.
    EXPECT_EQ(server.call("broken", {}).member("status_code")->as<std::int64_t>(),
              mdserver::INTERNAL_SERVER_ERROR);
}

TEST_F(Registry, OverTheNetworkCheckCrashesAndUnwrappedFailuresAreFaultCodeOne) {
    const std::vector<std::pair<std::string, typegate::List>> calls_made = {
        {"set_settings", {}},
        {"set_settings",
         {good_settings().set("probe_signal_frequency", std::numeric_limits<double>::infinity())}},
        {"unwrapped", {}},
        {"nonexistent", {}},
    };
    // This thread serves while the test thread makes blocking client calls.
    std::thread serving([&] {
        // One request for each failing call plus one for the final good call; a different count
        // would leave join waiting or a call unanswered.
        for (std::size_t i = 0; i < calls_made.size() + 1; ++i) server.handle_request();
    });
    std::vector<std::pair<int, std::string>> faults;
    for (const auto& [method, params] : calls_made) {
        try {
            xmlrpc::call(HOST, server.port(), method, params);
            // Marks a call that unexpectedly answered, so the fault code check below fails and
            // shows "answered".
            faults.emplace_back(0, "answered");
        } catch (const xmlrpc::Fault& fault) {
            faults.emplace_back(fault.fault_code(), fault.fault_string());
        }
    }
    // A good call after four faults shows the server still serves; it is also the last request the
    // thread handles.
    const auto answer = xmlrpc::call(HOST, server.port(), "set_settings", {good_settings()});
    serving.join();

    // The check crashes, the unwrapped failure and the unknown method all arrive as fault code 1.
    for (const auto& [code, text] : faults) EXPECT_EQ(code, 1) << text;
    // The infinite-float fault's text names ValueFailure.
    EXPECT_NE(faults[1].second.find("ValueFailure"), std::string::npos) << faults[1].second;
    EXPECT_NE(faults[2].second.find("no check here"), std::string::npos) << faults[2].second;
    EXPECT_EQ(answer.member("status_code")->as<std::int64_t>(), mdserver::ASA_OK);
}

TEST(SecureXmlServer, PrintsTheRegisteredProtocol) {
    mdserver::SecureXmlServer server(HOST, 0);
    server.add_function([](const typegate::List&) { return Value(1); }, "calibrate",
                        "Function calls calibration");
    server.add_input_parameters("calibrate", "type", "Value corresponds type of calibration",
                                ParamType::integer, 0, 5);
    server.add_output_parameters("calibrate", "status_code", "Status of operation",
                                 ParamType::integer);
    server.add_output_parameters("calibrate", "status_msg", "Error message if operation failed",
                                 ParamType::string);
    // get_ivc has no input rows, so only its input header is printed.
    server.add_function([](const typegate::List&) { return Value(1); }, "get_ivc",
                        "Function returns IV-curve");
    server.add_output_parameters("get_ivc", "current", "Array of currents of IV-curve",
                                 ParamType::list);
    // Float bounds print with a trailing .0, so 1e11 appears as 100000000000.0; bounds not given
    // print None.
    server.add_output_parameters("get_ivc", "level", "Level", ParamType::floating, 0.0, 1e11);
    std::ostringstream out;
    server.print_XML_protocol(out);
    EXPECT_EQ(
        out.str(),
        "Version 4.3.2\n"
        "Name of function:  calibrate\n"
        "//*Function calls calibration*//\n"
        "The input parameters of function:\n"
        "name: type, about: Value corresponds type of calibration, type: int, min_val: 0, max_val: "
        "5\n"
        "\n"
        "The output parameters of function:\n"
        "name: status_code, about: Status of operation, type: int, min_val: None, max_val: None\n"
        "\n"
        "name: status_msg, about: Error message if operation failed, type: str, min_val: None, "
        "max_val: None\n"
        "\n"
        "Name of function:  get_ivc\n"
        "//*Function returns IV-curve*//\n"
        "The input parameters of function:\n"
        "The output parameters of function:\n"
        "name: current, about: Array of currents of IV-curve, type: list, min_val: None, max_val: "
        "None\n"
        "\n"
        "name: level, about: Level, type: float, min_val: 0.0, max_val: 100000000000.0\n"
        "\n");
}

TEST(SecureXmlServer, RegistryEntriesKeepTheirTablesAndOrder) {
    mdserver::SecureXmlServer server(HOST, 0);
    // Added before any function exists, so it is dropped and first ends with no input rows.
    server.add_input_parameters("first", "orphan", "before any function", ParamType::integer);
    server.add_function([](const typegate::List&) { return Value(1); }, "first", "");
    server.add_function([](const typegate::List&) { return Value(2); }, "second", "", false);
    // second is now the last function, so this row for first is dropped as well.
    server.add_input_parameters("first", "late", "first is no longer the last", ParamType::integer);
    // Attached to second, giving it the one input row checked below.
    server.add_input_parameters("second", "x", "", ParamType::integer);
    // Only the two functions are entries; the orphan row created none.
    ASSERT_EQ(server.functions().size(), 2u);
    EXPECT_EQ(server.functions().front().name, "first");
    EXPECT_TRUE(server.functions().front().list_in_params.empty());
    ASSERT_EQ(server.functions().back().list_in_params.size(), 1u);
    // An unwrapped function gets no check even with an input table.
    EXPECT_EQ(server.call("second", {}), Value(2));

    // The server may be moved (create_server returns it); its functions still answer.
    mdserver::SecureXmlServer moved = std::move(server);
    EXPECT_EQ(moved.call("first", {}), Value(1));
    // Binding the moved server's port again fails, so the move kept the listening socket open.
    EXPECT_THROW(mdserver::SecureXmlServer(HOST, moved.port()), boost::system::system_error);
}

}  // namespace
