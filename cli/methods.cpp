/*
 * Holds the client's fixed description of the server: the method table, built once by make_methods
 * on the first call to methods(), and the status code table. Lookups are linear scans by exact
 * name. They return pointers into these tables, which stay valid for the life of the program, or
 * null when nothing matches. The member types here decide how convert_member encodes each
 * key=value, and the about texts feed the help output. status_name and status_meaning turn a code
 * from an answer into text for error messages, with fallbacks for codes that are not in the table.
 */
#include "cli/methods.hpp"

namespace asa_cli {

namespace {

using T = MemberType;

std::vector<Method> make_methods() {
    // Each list is one column of the coefficient table. The integer columns are int_list, so a
    // value such as 5 is sent as an XML-RPC int.
    const std::vector<Member> coefficient_lists = {
        {"probe_signal_frequency_list", T::float_list, "signal frequency of each row, Hz"},
        {"max_voltage_list", T::float_list, "voltage amplitude of each row, V"},
        {"max_current_list", T::float_list, "current range of each row, mA"},
        {"limit_mode_list", T::int_list, "limit mode of each row"},
        {"sense_mode_list", T::int_list, "sense mode of each row"},
        {"current_calibration_list", T::int_list, "current axis offset of each row"},
        {"voltage_calibration_list", T::int_list, "voltage axis offset of each row"},
        {"current_calibration_kz_list", T::int_list,
         "current component of the launch calibration of each row"},
        {"voltage_calibration_kz_list", T::int_list,
         "voltage component of the launch calibration of each row"},
    };
    // Entries are listed in the order methods() returns and the help prints them. A method with an
    // empty member list takes no struct, because takes_struct is false for it.
    return {
        {"set_settings",
         "sets the measurement settings (queued; poll get_last_operation_status)",
         {{"desc_frequency", T::floating, "discretization frequency, Hz (not used)"},
          {"probe_signal_frequency", T::floating,
           "signal frequency, Hz: 1, 5, 10, 50, 100, 400, 1500, 6000, 25000, 100000, 400000, "
           "1500000, 3000000, "
           "6000000 or 12000000"},
          {"number_points", T::integer, "points of the IV-curve, 1 to 10000000"},
          {"number_charge_points", T::integer, "points before the measurement starts (not used)"},
          {"max_voltage", T::floating, "signal amplitude, V, above 0"},
          {"max_current", T::floating, "current range, mA, above 0"},
          {"measure_flags", T::integer, "measurement flags (not used)"},
          {"current_model_type", T::text,
           "virtual measurer's element: Resistor, Capacitor or empty"},
          {"current_model_nominal", T::floating, "virtual element's nominal, Ohm or F"},
          {"trigger_mode", T::text,
           "Auto (measure continuously) or Manual (one measurement now)"}}},
        {"get_settings", "answers the measurement settings last read back from the instrument", {}},
        {"get_ivc", "answers the last IV-curve: voltage (V) and current (mA)", {}},
        {"trigger_measurement", "starts a measurement (queued; in Auto mode it repeats)", {}},
        {"get_status_buttons",
         "answers whether each probe's button was pressed since the last call, and clears that",
         {}},
        {"get_temp_probes", "answers the probes' temperatures and overheat flags", {}},
        {"calibrate",
         "runs a calibration (queued)",
         {{"type", T::integer,
           "0 fast close, 1 fast open, 2 fast close and save, 3 fast open and save, 4 full close, "
           "5 full open"}}},
        {"get_last_operation_status",
         "answers the status of the last queued operation (1 while in progress)",
         {}},
        {"set_coefficients",
         "replaces the calibration coefficient table (queued); row i from element i of each list",
         coefficient_lists},
        {"get_coefficients", "answers the calibration coefficient table, one list per column", {}},
    };
}

}  // namespace

// The match is exact and case-sensitive; null means the struct has no such member.
const Member* Method::find_member(std::string_view member) const {
    for (const auto& m : members)
        if (m.name == member) return &m;
    return nullptr;
}

const std::vector<Method>& methods() {
    // A function-local static is initialised once, so the returned reference and every Member or
    // Method pointer into it stay valid until the program exits.
    static const std::vector<Method> table = make_methods();
    return table;
}

// Returns null for an unknown name; callers that pass a name present in the table dereference the
// result directly.
const Method* find_method(std::string_view name) {
    for (const auto& m : methods())
        if (m.name == name) return &m;
    return nullptr;
}

namespace {

struct StatusCode {
    int code;
    std::string_view name;
    std::string_view meaning;
};

// The codes are not contiguous: -1 has no entry, so status_name(-1) gives "unknown".
constexpr StatusCode STATUS_CODES[] = {
    {0, "ASA_OK", "success"},
    {1, "ASA_IN_PROGRESS", "queued work is waiting or running"},
    {-2, "INTERNAL_SERVER_ERROR", "the function or a queued task failed on the server"},
    {-3, "ASA_VALUE_ERROR", "a value lies outside its bounds"},
    {-4, "ASA_TYPE_ERROR", "a value has the wrong XML-RPC type"},
    {-5, "ASA_FORMAT_ERROR", "a member of the struct is missing"},
    {-6, "ASA_CONNECTION_ERROR", "the server lost its connection to the instrument"},
};

const StatusCode* find_status(int code) {
    for (const auto& s : STATUS_CODES)
        if (s.code == code) return &s;
    return nullptr;
}

}  // namespace

std::string_view status_name(int code) {
    const auto* s = find_status(code);
    return s ? s->name : "unknown";
}

std::string_view status_meaning(int code) {
    const auto* s = find_status(code);
    return s ? s->meaning : "a code this client does not know";
}

std::string_view type_label(MemberType type) {
    switch (type) {
        case T::integer:
            return "int";
        case T::floating:
            return "float";
        case T::text:
            return "text";
        case T::float_list:
            return "list of floats, comma-separated";
        case T::int_list:
            return "list of ints, comma-separated";
    }
    // Reached only for a value cast from outside the enumerators.
    return "?";
}

}  // namespace asa_cli
