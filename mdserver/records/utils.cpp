/*
 * Implements the record helpers: the Settings text form, the build of the default coefficient
 * table from the instrument mode list, and linear exact-key lookups over a table. Each lookup has
 * a pointer overload that does the work and a reference overload that forwards its address, so
 * both follow one set of null and miss rules.
 */
#include "utils.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "mdserver/common/logger.hpp"
#include "typegate/number_format.hpp"

namespace mdserver {

namespace {

using typegate::format_number;

// Turns a possibly absent table into a reference and throws std::invalid_argument for nullptr.
const CoefficientTable& require(const CoefficientTable* coefficients) {
    if (coefficients == nullptr) throw std::invalid_argument("Coefficient table is absent");
    return *coefficients;
}

}  // namespace

std::string Settings::to_string() const {
    return fmt::format(
        "desc_frequency = {}, probe_signal_frequency = {}, n_points = {}, n_charge_points = {}, "
        "max_voltage = {}, "
        "max_current = {}, measure_flag = {}, current_model_type = {}, current_model_nominal = {}",
        format_number(desc_frequency), format_number(probe_signal_frequency), n_points,
        n_charge_points, format_number(max_voltage), format_number(max_current), measure_flag,
        current_model_type, format_number(current_model_nominal));
}

CoefficientTable initialize_coefficients(const FillCoefficientsRow& fill_row) {
    CoefficientTable table;
    // Rows are appended in instrument_modes() order, so a row's index is its mode's position in
    // that list.
    table.reserve(instrument_modes().size());
    for (const auto& mode : instrument_modes()) {
        table.push_back({static_cast<double>(mode.frequency), mode.voltage, mode.current,
                         mode.limit_resistor, mode.sense_resistor});
        // table.size() - 1 is the index of the row just pushed. An exception from fill_row leaves
        // the function, the partial table is destroyed, and later modes are never built.
        if (fill_row) fill_row(table.back(), table.size() - 1);
    }
    return table;
}

std::size_t get_index_of_coefficient(const CoefficientTable* coefficients, double frequency,
                                     double voltage, double current) {
    if (coefficients == nullptr) {
        LOG_ERROR("No matching index found");
        return 0;
    }
    for (std::size_t i = 0; i < coefficients->size(); ++i) {
        const auto& row = (*coefficients)[i];
        // Uses exact == on doubles, so 6.70001 V does not match a 6.7 V row. A match at row 0 and
        // a miss both return 0.
        if (row.probe_signal_frequency == frequency && row.max_voltage == voltage &&
            row.max_current == current)
            return i;
    }
    return 0;
}

std::size_t get_index_of_coefficient(const CoefficientTable& coefficients, double frequency,
                                     double voltage, double current) {
    return get_index_of_coefficient(&coefficients, frequency, voltage, current);
}

int get_lim_resistor(const CoefficientTable* coefficients, double frequency, double voltage,
                     double current) {
    // The index comes first, so an absent table logs before require throws. On an empty table the
    // miss gives 0 and at(0) throws std::out_of_range.
    const auto index = get_index_of_coefficient(coefficients, frequency, voltage, current);
    return require(coefficients).at(index).limit_mode;
}

int get_lim_resistor(const CoefficientTable& coefficients, double frequency, double voltage,
                     double current) {
    return get_lim_resistor(&coefficients, frequency, voltage, current);
}

int get_sense_resistor(const CoefficientTable* coefficients, double frequency, double voltage,
                       double current) {
    const auto index = get_index_of_coefficient(coefficients, frequency, voltage, current);
    return require(coefficients).at(index).sense_mode;
}

int get_sense_resistor(const CoefficientTable& coefficients, double frequency, double voltage,
                       double current) {
    return get_sense_resistor(&coefficients, frequency, voltage, current);
}

std::optional<double> get_max_current(const CoefficientTable* coefficients, double frequency,
                                      double voltage, double lim_resistor) {
    // require comes first here, so an absent table throws without a log line. limit_mode converts
    // to double for the comparison, so a lim_resistor of 111.0 matches 111.
    for (const auto& row : require(coefficients)) {
        if (row.probe_signal_frequency == frequency && row.max_voltage == voltage &&
            row.limit_mode == lim_resistor)
            return row.max_current;
    }
    return std::nullopt;
}

std::optional<double> get_max_current(const CoefficientTable& coefficients, double frequency,
                                      double voltage, double lim_resistor) {
    return get_max_current(&coefficients, frequency, voltage, lim_resistor);
}

}  // namespace mdserver
