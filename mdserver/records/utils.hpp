// Records every layer passes around, the probe frequencies, and the calibration
// coefficient table with its lookups.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mdserver/common/instrument_modes.hpp"

namespace mdserver {

// The probe signal frequencies the instrument supports, in Hz, as the records carry them.
inline constexpr std::array<double, PROBE_FREQUENCY_COUNT> SIGNAL_FREQUENCIES = [] {
    std::array<double, PROBE_FREQUENCY_COUNT> frequencies{};
    for (std::size_t i = 0; i < PROBE_FREQUENCY_COUNT; ++i)
        frequencies[i] = static_cast<double>(PROBE_FREQUENCIES[i]);
    return frequencies;
}();

// Measurement settings as the client sees them.
struct Settings {
    double desc_frequency = 10000000;        // sampling frequency, Hz
    double probe_signal_frequency = 100000;  // Hz
    int n_points = 512;                      // points of the IV-curve
    int n_charge_points = 512;               // carried and reported only
    double max_voltage = 1.0;                // probe signal amplitude, V
    double max_current = 0.5;                // current range, mA
    int measure_flag = 1;                    // carried and reported only
    std::string current_model_type;          // "Capacitor" or anything else (resistor)
    double current_model_nominal = 150;      // ohms for a resistor, farads for a capacitor

    // "desc_frequency = ..., ..., current_model_nominal = ..." for diagnostics.
    std::string to_string() const;

    bool operator==(const Settings&) const = default;
};

// One row of the calibration coefficient table: one (frequency, voltage, current) mode.
// Aggregate order matches the five construction values: frequency, voltage, current,
// limiting resistor, sense resistor.
struct Coefficients {
    double probe_signal_frequency = 1;  // Hz
    double max_voltage = 1;             // V
    double max_current = 0.5;           // mA
    int limit_mode = 0;                 // current limiting resistor, ohm
    int sense_mode = 0;                 // current sensor resistor, ohm
    int current_sensor_offset_compensation = 0;
    int generator_offset_compensation = 0;  // 0 to 65535
    int calibration_current = 0;
    int calibration_voltage = 0;

    bool operator==(const Coefficients&) const = default;
};

// A row's position is the measurement mode number under which the instrument stores it.
using CoefficientTable = std::vector<Coefficients>;

struct Buttons {
    bool gray_probe_button = false;
    bool blue_probe_button = false;

    bool operator==(const Buttons&) const = default;
};

struct Temperature {
    int gray_temperature = 0;
    int blue_temperature = 0;
    bool gray_overheat = false;
    bool blue_overheat = false;

    bool operator==(const Temperature&) const = default;
};

// Called for every row right after it is appended, with the row and its mode number; the
// real measurer fills the calibration fields from the instrument through it.
using FillCoefficientsRow = std::function<void(Coefficients& row, std::size_t mode)>;

// The default 380-row table, frequency by frequency, voltage by voltage, current by current.
// A failure of fill_row ends the build and reaches the caller.
CoefficientTable initialize_coefficients(const FillCoefficientsRow& fill_row = {});

// Position of the first row with exactly these frequency, voltage and current; 0 when none
// matches. An absent table (nullptr) logs "No matching index found" and gives 0.
std::size_t get_index_of_coefficient(const CoefficientTable* coefficients, double frequency,
                                     double voltage, double current);
std::size_t get_index_of_coefficient(const CoefficientTable& coefficients, double frequency,
                                     double voltage, double current);

// limit_mode / sense_mode of the row get_index_of_coefficient picks (row 0 on a miss).
// Throw std::invalid_argument for an absent table and std::out_of_range for an empty one.
int get_lim_resistor(const CoefficientTable* coefficients, double frequency, double voltage,
                     double current);
int get_lim_resistor(const CoefficientTable& coefficients, double frequency, double voltage,
                     double current);
int get_sense_resistor(const CoefficientTable* coefficients, double frequency, double voltage,
                       double current);
int get_sense_resistor(const CoefficientTable& coefficients, double frequency, double voltage,
                       double current);

// max_current of the first row with this frequency, voltage and limit_mode; nullopt on a miss.
// Throws std::invalid_argument for an absent table.
std::optional<double> get_max_current(const CoefficientTable* coefficients, double frequency,
                                      double voltage, double lim_resistor);
std::optional<double> get_max_current(const CoefficientTable& coefficients, double frequency,
                                      double voltage, double lim_resistor);

}  // namespace mdserver
