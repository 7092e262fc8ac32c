/*
 * Builds the coefficient table from a fixed list of amplitudes and their current ranges, one group
 * per signal frequency, and finds rows by frequency, voltage and either current or limiting
 * resistor. Every lookup compares doubles exactly, so callers must pass values exactly as the
 * table holds them. The pointer overloads do the work; the reference overloads forward to them.
 * Settings::to_string renders settings for the log, passing doubles through format_number.
 */
#include "utils.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "mdserver/logger.hpp"
#include "typegate/number_format.hpp"

namespace mdserver {

namespace {

using typegate::format_number;

struct CurrentRange {
    double current;
    int limit_mode;
    int sense_mode;
};

struct VoltageModes {
    double voltage;
    std::vector<CurrentRange> currents;
};

// Current ranges of each amplitude with their limiting and sense resistors, in table order.
const std::vector<VoltageModes>& voltage_modes() {
    // Order matters. initialize_coefficients walks this list in order, and voltages_for keeps only
    // a leading part of it, so reordering changes row indices and which amplitudes the high
    // frequencies keep.
    static const std::vector<VoltageModes> modes = {
        {1.0, {{0.5, 2000, 1000}, {1.0, 1000, 100}, {5.0, 200, 100}, {10.0, 100, 100}}},
        {1.5, {{5.0, 300, 100}, {15.0, 100, 100}}},
        {2.0, {{1.0, 2000, 100}, {2.0, 1000, 100}, {5.0, 400, 100}, {10.0, 200, 100}}},
        {2.5, {{25.0, 100, 10}}},
        {3.0, {{10.0, 300, 10}, {15.0, 200, 10}}},
        {4.0, {{2.0, 2000, 100}, {10.0, 400, 10}}},
        {4.5, {{15.0, 300, 10}}},
        {5.0, {{5.0, 1000, 100}, {25.0, 200, 10}, {50.0, 100, 10}}},
        {6.0, {{15.0, 400, 10}}},
        {6.7, {{10.0, 670, 10}}},
        {7.5, {{25.0, 300, 10}, {75.0, 100, 10}}},
        {10.0, {{5.0, 2000, 100}, {10.0, 1000, 10}, {25.0, 400, 10}, {50.0, 200, 10}, {90.0, 111, 10}}},
    };
    return modes;
}

// The highest frequencies cannot drive the larger amplitudes.
std::size_t voltages_for(double frequency) {
    // Counts of leading amplitudes: 10 keeps up to 6.7 V, 5 up to 3.0 V, 3 up to 2.0 V. Any other
    // frequency gets all 12.
    if (frequency == 3000000) return 10;
    if (frequency == 6000000) return 5;
    if (frequency == 12000000) return 3;
    return voltage_modes().size();
}

// Throws std::invalid_argument on a null table; otherwise returns the table.
const CoefficientTable& require(const CoefficientTable* coefficients) {
    if (coefficients == nullptr) throw std::invalid_argument("Coefficient table is absent");
    return *coefficients;
}

}  // namespace

std::string Settings::to_string() const {
    return fmt::format(
        "desc_frequency = {}, probe_signal_frequency = {}, n_points = {}, n_charge_points = {}, max_voltage = {}, "
        "max_current = {}, measure_flag = {}, current_model_type = {}, current_model_nominal = {}",
        format_number(desc_frequency), format_number(probe_signal_frequency), n_points, n_charge_points,
        format_number(max_voltage), format_number(max_current), measure_flag, current_model_type,
        format_number(current_model_nominal));
}

// Rows are grouped by frequency in SIGNAL_FREQUENCIES order, then by amplitude, then by current. A
// full frequency adds 28 rows, 3 MHz adds 21, 6 MHz 13 and 12 MHz 10. The reserve of 380 is only a
// capacity hint. fill_row, when set, receives each new row and its index, starting with 0 for the
// first frequency at 1.0 V and 0.5.
CoefficientTable initialize_coefficients(const FillCoefficientsRow& fill_row) {
    CoefficientTable table;
    table.reserve(380);
    for (const double frequency : SIGNAL_FREQUENCIES) {
        const auto& modes = voltage_modes();
        for (std::size_t v = 0; v < voltages_for(frequency); ++v) {
            for (const auto& range : modes[v].currents) {
                table.push_back({frequency, modes[v].voltage, range.current, range.limit_mode, range.sense_mode});
                if (fill_row) fill_row(table.back(), table.size() - 1);
            }
        }
    }
    return table;
}

// Returns the first matching row. Both a null table (logged) and a miss (not logged) give 0, which
// a caller cannot tell from a real match at row 0.
std::size_t get_index_of_coefficient(const CoefficientTable* coefficients, double frequency, double voltage,
                                     double current) {
    if (coefficients == nullptr) {
        LOG_ERROR("No matching index found");
        return 0;
    }
    for (std::size_t i = 0; i < coefficients->size(); ++i) {
        const auto& row = (*coefficients)[i];
        if (row.probe_signal_frequency == frequency && row.max_voltage == voltage && row.max_current == current)
            return i;
    }
    return 0;
}

std::size_t get_index_of_coefficient(const CoefficientTable& coefficients, double frequency, double voltage,
                                     double current) {
    return get_index_of_coefficient(&coefficients, frequency, voltage, current);
}

// A miss yields row 0's limit_mode. A null table is logged by the index lookup and then rejected
// by require.
int get_lim_resistor(const CoefficientTable* coefficients, double frequency, double voltage, double current) {
    const auto index = get_index_of_coefficient(coefficients, frequency, voltage, current);
    return require(coefficients).at(index).limit_mode;
}

int get_lim_resistor(const CoefficientTable& coefficients, double frequency, double voltage, double current) {
    return get_lim_resistor(&coefficients, frequency, voltage, current);
}

int get_sense_resistor(const CoefficientTable* coefficients, double frequency, double voltage, double current) {
    const auto index = get_index_of_coefficient(coefficients, frequency, voltage, current);
    return require(coefficients).at(index).sense_mode;
}

int get_sense_resistor(const CoefficientTable& coefficients, double frequency, double voltage, double current) {
    return get_sense_resistor(&coefficients, frequency, voltage, current);
}

// Compares the integer limit_mode with a double and returns the current of the first match, for
// example 2.0 for 2.0 V and 1000 at a frequency that keeps 2.0 V. It gives nullopt when no row
// matches.
std::optional<double> get_max_current(const CoefficientTable* coefficients, double frequency, double voltage,
                                      double lim_resistor) {
    for (const auto& row : require(coefficients)) {
        if (row.probe_signal_frequency == frequency && row.max_voltage == voltage && row.limit_mode == lim_resistor)
            return row.max_current;
    }
    return std::nullopt;
}

std::optional<double> get_max_current(const CoefficientTable& coefficients, double frequency, double voltage,
                                      double lim_resistor) {
    return get_max_current(&coefficients, frequency, voltage, lim_resistor);
}

}  // namespace mdserver
