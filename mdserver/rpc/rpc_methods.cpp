/*
 * Turns XML-RPC calls into calls on a GeneralMeasurer, and its answers back into typegate maps.
 * Each RpcMethods handler checks its parameter list, converts struct members into the records of
 * utils.hpp, calls the manager and builds a Map; with_status ends that Map with status_code and
 * status_msg, and get_last_operation_status is the one answer without them. register_rpc_methods
 * wraps every handler in an RpcFunction, registers it on the SecureXmlServer and declares its
 * inputs and outputs with types and optional bounds. The nine coefficient list names appear both
 * in COEFFICIENT_COLUMNS and in coefficient_lists.
 */
#include "mdserver/rpc/rpc_methods.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "mdserver/common/status_code.hpp"
#include "mdserver/manager/measurer.hpp"
#include "mdserver/records/utils.hpp"

namespace mdserver {

using typegate::List;
using typegate::Map;
using typegate::Value;

namespace {

constexpr double IVC_ZERO_BELOW = 0.0001;

// Used by handlers that take nothing; any parameter fails the call, and the message gives the
// count.
void expect_no_params(const List& params) {
    if (!params.empty())
        throw std::invalid_argument("takes no parameters, but " + std::to_string(params.size()) +
                                    " were given");
}

// Setters take their arguments as one struct, read as a Map; zero or several parameters throw
// std::invalid_argument.
const Map& struct_param(const List& params) {
    if (params.size() != 1)
        throw std::invalid_argument("takes one struct, but " + std::to_string(params.size()) +
                                    " parameters were given");
    return params.front().as<Map>();
}

// A missing member throws std::invalid_argument naming it, so each field a handler reads is
// required.
const Value& member(const Map& fields, const char* name) {
    const Value* value = fields.find(std::string(name));
    if (!value) throw std::invalid_argument(std::string("missing member ") + name);
    return *value;
}

// The call check has passed, so a number is an int, a bool or a double as declared.
double as_double(const Value& value) {
    // A bool counts as 1.0 or 0.0 and an int64 is widened; any other type throws.
    if (const auto* d = value.if_is<double>()) return *d;
    if (const auto* b = value.if_is<bool>()) return *b ? 1.0 : 0.0;
    if (const auto* i = value.if_is<std::int64_t>()) return static_cast<double>(*i);
    throw std::invalid_argument("expected a number, got " + typegate::type_name(value));
}

// Bools and int64 values must fit in int, or std::out_of_range is thrown.
int as_int(const Value& value) {
    std::int64_t number = 0;
    if (const auto* b = value.if_is<bool>()) {
        number = *b;
    } else if (const auto* i = value.if_is<std::int64_t>()) {
        number = *i;
    } else if (const auto* d = value.if_is<double>()) {
        // Replaced tables may carry real numbers where integers belong; cut toward zero.
        if (!std::isfinite(*d) || std::fabs(*d) >= 2147483648.0)
            throw std::out_of_range("value out of range");
        return static_cast<int>(*d);
    } else {
        throw std::invalid_argument("expected an integer, got " + typegate::type_name(value));
    }
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw std::out_of_range("integer " + std::to_string(number) + " out of range");
    return static_cast<int>(number);
}

// Unwraps a manager answer that may be empty. An empty optional becomes std::runtime_error with
// the given message, which by default says that no measurer is open.
template <class T>
const T& require(const std::optional<T>& answer, const char* absent = "no measurer is open") {
    if (!answer) throw std::runtime_error(absent);
    return *answer;
}

}  // namespace

RpcMethods::RpcMethods(GeneralMeasurer& manager, StatusPair status)
    : manager_(manager), status_(status) {}

Value RpcMethods::with_status(Map answer) const {
    // Every answer ends with the status pair as it stands when the answer is built.
    answer.set("status_code", status_.code);
    answer.set("status_msg", status_.message);
    return answer;
}

Value RpcMethods::status_only() const {
    return with_status(Map{});
}

// Every member is read and converted before the manager is touched, so a missing or mistyped
// member fails the call and leaves the trigger mode and settings unchanged. The wire names
// number_points, number_charge_points and measure_flags map to n_points, n_charge_points and
// measure_flag.
Value RpcMethods::set_settings(const List& params) const {
    const Map& fields = struct_param(params);
    const std::string trigger_mode = member(fields, "trigger_mode").as<std::string>();

    Settings record;
    record.desc_frequency = as_double(member(fields, "desc_frequency"));
    record.probe_signal_frequency = as_double(member(fields, "probe_signal_frequency"));
    record.n_points = as_int(member(fields, "number_points"));
    record.n_charge_points = as_int(member(fields, "number_charge_points"));
    record.max_voltage = as_double(member(fields, "max_voltage"));
    record.max_current = as_double(member(fields, "max_current"));
    record.measure_flag = as_int(member(fields, "measure_flags"));
    record.current_model_type = member(fields, "current_model_type").as<std::string>();
    record.current_model_nominal = as_double(member(fields, "current_model_nominal"));

    // The triggering mode is set before the settings, and the manual-mode measurement runs only
    // after both.
    manager_.set_triggering_mode(trigger_mode);
    manager_.set_settings(record);
    // In manual mode one measurement follows the new settings at once.
    if (trigger_mode != AUTO_TRIGGER_MODE) manager_.measure();
    return status_only();
}

Value RpcMethods::get_settings(const List& params) const {
    expect_no_params(params);
    // trigger_mode is not part of Settings, so it is read from the manager separately below.
    const Settings settings = require(manager_.get_settings());
    Map answer;
    answer.set("desc_frequency", settings.desc_frequency)
        .set("probe_signal_frequency", settings.probe_signal_frequency)
        .set("number_points", settings.n_points)
        .set("number_charge_points", settings.n_charge_points)
        .set("max_voltage", settings.max_voltage)
        .set("max_current", settings.max_current)
        .set("measure_flags", settings.measure_flag)
        .set("current_model_type", settings.current_model_type)
        .set("current_model_nominal", settings.current_model_nominal)
        .set("trigger_mode", manager_.get_triggering_mode());
    return with_status(std::move(answer));
}

Value RpcMethods::get_ivc(const List& params) const {
    expect_no_params(params);
    const Curve curve = require(manager_.get_measurement());
    // The loop runs over current's length, so voltage must be at least as long; voltage samples
    // past that length are left out of the answer.
    if (curve.voltage.size() < curve.current.size())
        throw std::length_error("voltage array is shorter than current array");
    List current, voltage;
    current.reserve(curve.current.size());
    voltage.reserve(curve.current.size());
    const auto cleaned = [](double v) { return std::fabs(v) < IVC_ZERO_BELOW ? 0.0 : v; };
    for (std::size_t i = 0; i < curve.current.size(); ++i) {
        current.emplace_back(cleaned(curve.current[i]));
        voltage.emplace_back(cleaned(curve.voltage[i]));
    }
    Map answer;
    answer.set("current", std::move(current)).set("voltage", std::move(voltage));
    return with_status(std::move(answer));
}

Value RpcMethods::trigger_measurement(const List& params) const {
    expect_no_params(params);
    manager_.measure();
    return status_only();
}

Value RpcMethods::get_status_buttons(const List& params) const {
    expect_no_params(params);
    const Buttons buttons = require(manager_.get_status_buttons());
    Map answer;
    // Bools become the integers 0 and 1 to match the declared integer outputs, bounded 0 to 1.
    answer.set("gray_button", buttons.gray_probe_button ? 1 : 0)
        .set("blue_button", buttons.blue_probe_button ? 1 : 0);
    return with_status(std::move(answer));
}

Value RpcMethods::get_temp_probes(const List& params) const {
    expect_no_params(params);
    const Temperature temperature = require(manager_.get_temp_probes());
    Map answer;
    answer.set("gray_temp", temperature.gray_temperature)
        .set("blue_temp", temperature.blue_temperature)
        .set("overheat_gray", temperature.gray_overheat ? 1 : 0)
        .set("overheat_blue", temperature.blue_overheat ? 1 : 0);
    return with_status(std::move(answer));
}

Value RpcMethods::calibrate(const List& params) const {
    // The calibration type goes to the manager as an int; its range, FAST_CLOSE_CALIBRATE to
    // FULL_OPEN_CALIBRATE, is declared at registration and not checked here.
    manager_.calibrate(as_int(member(struct_param(params), "type")));
    return status_only();
}

// Answers with operation_status alone, without the status pair, matching its registration with
// with_status_pair false.
Value RpcMethods::get_last_operation_status(const List& params) const {
    expect_no_params(params);
    Map answer;
    answer.set("operation_status", manager_.get_status_operation());
    return answer;
}

namespace {

// The nine lists of set_coefficients and get_coefficients, each bound to one field of a row.
struct CoefficientColumn {
    // Exactly one of real and whole is set per column; the handlers test real to choose double or
    // int conversion.
    const char* name;
    double Coefficients::*real = nullptr;
    int Coefficients::*whole = nullptr;
};

// The first entry's list sets the row count in set_coefficients, and the names must match
// coefficient_lists.
constexpr CoefficientColumn COEFFICIENT_COLUMNS[] = {
    {"probe_signal_frequency_list", &Coefficients::probe_signal_frequency, nullptr},
    {"max_voltage_list", &Coefficients::max_voltage, nullptr},
    {"max_current_list", &Coefficients::max_current, nullptr},
    {"limit_mode_list", nullptr, &Coefficients::limit_mode},
    {"sense_mode_list", nullptr, &Coefficients::sense_mode},
    {"current_calibration_list", nullptr, &Coefficients::current_sensor_offset_compensation},
    {"voltage_calibration_list", nullptr, &Coefficients::generator_offset_compensation},
    {"current_calibration_kz_list", nullptr, &Coefficients::calibration_current},
    {"voltage_calibration_kz_list", nullptr, &Coefficients::calibration_voltage},
};

// Like member, but a value that is not a list also throws std::invalid_argument.
const List& list_member(const Map& fields, const char* name) {
    const Value& value = member(fields, name);
    if (!value.is<List>()) throw std::invalid_argument(std::string(name) + " is not a list");
    return value.as<List>();
}

}  // namespace

Value RpcMethods::set_coefficients(const List& params) const {
    const Map& fields = struct_param(params);
    // The row count comes from probe_signal_frequency_list alone; longer lists are accepted, and
    // their extra entries are ignored.
    const std::size_t rows = list_member(fields, COEFFICIENT_COLUMNS[0].name).size();
    // More rows than NUM_ALL_COMBINATIONS would not fit the fixed-size table below.
    if (rows > static_cast<std::size_t>(NUM_ALL_COMBINATIONS))
        throw std::length_error("probe_signal_frequency_list holds " + std::to_string(rows) +
                                " rows, more than " + std::to_string(NUM_ALL_COMBINATIONS));

    // The whole table is built and checked before anything is queued.
    CoefficientTable table(NUM_ALL_COMBINATIONS);
    // The table has NUM_ALL_COMBINATIONS rows, and rows past the given count keep the Coefficients
    // defaults (1 Hz, 1 V, 0.5 mA, zeros). Sending 10 rows leaves rows from 10 on at those values.
    for (const auto& column : COEFFICIENT_COLUMNS) {
        const List& values = list_member(fields, column.name);
        // A list shorter than the first one fails the call before any row reaches the manager.
        if (values.size() < rows)
            throw std::length_error(std::string(column.name) + " is shorter than the table");
        for (std::size_t i = 0; i < rows; ++i) {
            if (column.real)
                table[i].*column.real = as_double(values[i]);
            else
                table[i].*column.whole = as_int(values[i]);
        }
    }
    manager_.set_coefficients(std::move(table));
    return status_only();
}

Value RpcMethods::get_coefficients(const List& params) const {
    expect_no_params(params);
    // Throws with its own message when the manager holds no table yet.
    const CoefficientTable table =
        require(manager_.get_coefficients(),
                "no measurer is open, or its coefficient table has not been read from it yet");
    Map answer;
    // Each column becomes one list of table.size() entries, so index i in every list belongs to
    // row i.
    for (const auto& column : COEFFICIENT_COLUMNS) {
        List values;
        values.reserve(table.size());
        for (const auto& row : table) {
            if (column.real)
                values.emplace_back(row.*column.real);
            else
                values.emplace_back(row.*column.whole);
        }
        answer.set(column.name, std::move(values));
    }
    return with_status(std::move(answer));
}

}  // namespace mdserver

namespace mdserver {

namespace {

// Upper bounds declared to the server for probe_signal_frequency and number_points; the handlers
// do not check them.
constexpr std::int64_t MAX_SIGNAL_FREQUENCY = 100000000000;
constexpr std::int64_t MAX_NUMBER_POINTS_CHECK = 10000000;

// One declared parameter. Bounds left empty are passed on as std::nullopt.
struct ParamRow {
    const char* name;
    const char* about;
    ParamType type;
    std::optional<Bound> min_val = std::nullopt;
    std::optional<Bound> max_val = std::nullopt;
};

void add_inputs(SecureXmlServer& server, const char* func, std::initializer_list<ParamRow> rows) {
    for (const auto& row : rows)
        server.add_input_parameters(func, row.name, row.about, row.type, row.min_val, row.max_val);
}

// The outputs, ending with the status pair unless with_status_pair is false.
void add_outputs(SecureXmlServer& server, const char* func, std::initializer_list<ParamRow> rows,
                 bool with_status_pair = true) {
    for (const auto& row : rows)
        server.add_output_parameters(func, row.name, row.about, row.type, row.min_val, row.max_val);
    // get_last_operation_status alone passes false, since its answer has no status pair.
    if (!with_status_pair) return;
    server.add_output_parameters(func, "status_code", "Status of operation", ParamType::integer);
    server.add_output_parameters(func, "status_msg", "Error message if operation failed",
                                 ParamType::string);
}

// A function-local static, so the nine declarations are built once and shared by the
// set_coefficients inputs and the get_coefficients outputs; the names must match
// COEFFICIENT_COLUMNS.
const std::initializer_list<ParamRow>& coefficient_lists() {
    static const std::initializer_list<ParamRow> rows = {
        {"probe_signal_frequency_list", "List with all values of signal frequencies",
         ParamType::list},
        {"max_voltage_list",
         "List with all values of signal voltages for all values of signal frequencies",
         ParamType::list},
        {"max_current_list",
         "List with all values of signal currents for all values of signal voltages",
         ParamType::list},
        {"limit_mode_list", "Ordered list of limit mode for all combinations of settings",
         ParamType::list},
        {"sense_mode_list", "Ordered list of sense mode for all combinations of settings",
         ParamType::list},
        {"current_calibration_list",
         "Ordered list of values for calibration of current axis for all combinations of settings",
         ParamType::list},
        {"voltage_calibration_list",
         "Ordered list of values for calibration of voltage axis for all combinations of settings",
         ParamType::list},
        {"current_calibration_kz_list",
         "Ordered list of current components for launch calibration for all combinations of "
         "settings",
         ParamType::list},
        {"voltage_calibration_kz_list",
         "Ordered list of voltage components for launch calibration for all combinations of "
         "settings",
         ParamType::list},
    };
    return rows;
}

}  // namespace

void register_rpc_methods(SecureXmlServer& server, GeneralMeasurer& manager, StatusPair status) {
    // bind captures methods by value, and each closure it returns copies it again, so each
    // registered function holds its own RpcMethods.
    const RpcMethods methods(manager, status);
    const auto bind = [methods](Value (RpcMethods::*method)(const List&) const) -> RpcFunction {
        return [methods, method](const List& params) { return (methods.*method)(params); };
    };
    using P = ParamType;
    // zero is the lower bound for several parameters; parameters given no bounds are declared with
    // none.
    const Bound zero = std::int64_t{0};

    // Each function is registered before its parameters are declared under the same name.
    server.add_function(bind(&RpcMethods::set_settings), "set_settings",
                        "Function sets measurement settings to device");
    add_inputs(
        server, "set_settings",
        {{"desc_frequency", "Discretization frequency in Hz, must be > 0. Not used", P::floating},
         {"probe_signal_frequency", "Signal frequency in Hz, must be > 0", P::floating, zero,
          MAX_SIGNAL_FREQUENCY},
         {"number_points", "Number of points, must be > 0", P::integer, std::int64_t{1},
          MAX_NUMBER_POINTS_CHECK},
         {"number_charge_points",
          "Number of points before measurements started, must be > 0. Not used", P::integer},
         {"max_voltage", "Signal voltage amplitude in V, must be > 0", P::floating, zero},
         {"max_current", "Signal current amplitude in mA, must be > 0", P::floating, zero},
         {"measure_flags", "Flag for measurement settings. Not used", P::integer},
         {"current_model_type",
          "Type of virtual element, may be Resistor, Capacitor or neither (default)", P::string},
         {"current_model_nominal", "Virtual element nominal in Ohm or F", P::floating},
         {"trigger_mode", "Mode of IV-curve measurement, may be Auto and Manual", P::string}});
    // An empty list still adds status_code and status_msg as outputs.
    add_outputs(server, "set_settings", {});

    server.add_function(bind(&RpcMethods::get_settings), "get_settings",
                        "Function returns measurement settings from device");
    add_outputs(
        server, "get_settings",
        {{"desc_frequency", "Discretization frequency in Hz, must be > 0", P::floating},
         {"probe_signal_frequency", "Signal frequency in Hz, must be > 0", P::floating, zero,
          MAX_SIGNAL_FREQUENCY},
         {"number_points", "Number of points, must be > 0", P::integer, std::int64_t{1},
          MAX_NUMBER_POINTS_CHECK},
         {"number_charge_points", "Number of points before measurements started, must be > 0",
          P::integer},
         {"max_voltage", "Signal voltage amplitude in V, must be > 0", P::floating, zero},
         {"max_current", "Signal current amplitude in mA, must be > 0", P::floating, zero},
         {"measure_flags", "Flag for measurement settings", P::integer},
         {"current_model_type",
          "Type of virtual element, may be Resistor, Capacitor or neither (default)", P::string},
         {"current_model_nominal", "Virtual element nominal in Ohm or F", P::floating},
         {"trigger_mode", "Mode of IV-curve mmeasurement, may be Auto and Manual", P::string}});

    server.add_function(bind(&RpcMethods::get_ivc), "get_ivc", "Function returns IV-curve");
    add_outputs(server, "get_ivc",
                {{"current", "Array of currents of IV-curve", P::list},
                 {"voltage", "Array of voltages of IV-curve", P::list}});

    server.add_function(bind(&RpcMethods::trigger_measurement), "trigger_measurement",
                        "Function starts measurement of IV-curve and saves it in buffer");
    add_outputs(server, "trigger_measurement", {});

    const Bound one = std::int64_t{1};
    server.add_function(bind(&RpcMethods::get_status_buttons), "get_status_buttons",
                        "Function returns status of buttons of probes");
    add_outputs(
        server, "get_status_buttons",
        {{"gray_button", "If True then button of gray probe is pressed else button is not pressed",
          P::integer, zero, one},
         {"blue_button", "If True then button of blue probe is pressed else button is not pressed",
          P::integer, zero, one}});

    server.add_function(bind(&RpcMethods::get_temp_probes), "get_temp_probes",
                        "Function returns temperatures of probes");
    add_outputs(server, "get_temp_probes",
                {{"gray_temp", "Temperature of gray probe", P::integer, one},
                 {"blue_temp", "Temperature of blue probe", P::integer, one},
                 {"overheat_gray",
                  "If True then temperature of gray probe is above of threshold temperature",
                  P::integer, zero, one},
                 {"overheat_blue",
                  "If True then temperature of blue probe is above of threshold temperature",
                  P::integer, zero, one}});

    server.add_function(bind(&RpcMethods::calibrate), "calibrate", "Function calls calibration");
    add_inputs(
        server, "calibrate",
        {{"type", "Value corresponds type of calibration", P::integer,
          Bound{std::int64_t{FAST_CLOSE_CALIBRATE}}, Bound{std::int64_t{FULL_OPEN_CALIBRATE}}}});
    add_outputs(server, "calibrate", {});

    // Takes a trailing false, as its add_outputs call below does, because this is the one answer
    // built without the status pair.
    server.add_function(bind(&RpcMethods::get_last_operation_status), "get_last_operation_status",
                        "Function returns execution status of last operation", false);
    add_outputs(server, "get_last_operation_status",
                {{"operation_status", "Status of last operation", P::integer}}, false);

    server.add_function(bind(&RpcMethods::set_coefficients), "set_coefficients",
                        "Function writes calibration coefficients to device");
    // The same nine lists are the inputs here and the outputs of get_coefficients.
    add_inputs(server, "set_coefficients", coefficient_lists());
    add_outputs(server, "set_coefficients", {});

    server.add_function(
        bind(&RpcMethods::get_coefficients), "get_coefficients",
        "Function returns table with limit, sensor mode and calibration coefficients for all "
        "combination of settings");
    add_outputs(server, "get_coefficients", coefficient_lists());
}

}  // namespace mdserver
