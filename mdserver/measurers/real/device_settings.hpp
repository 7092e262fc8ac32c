// The instrument parameters the real measurer writes and reads back, and their comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mdserver {

struct DeviceSettings {
    double probe_signal_frequency = 10;   // Hz
    std::int64_t n_points = 100;          // points the instrument delivers
    double max_voltage = 2;               // V, in tenths on the instrument
    std::int64_t current_sense_mode = 0;  // sense resistor, ohm
    std::int64_t current_limit_mode = 0;  // limiting resistor, ohm
    std::int64_t thinning_factor = 1;
    std::int64_t averaging_factor = 1;
    std::int64_t generator_offset_compensation = 0;
    std::int64_t current_sensor_offset_compensation = 0;
    std::int64_t calibration_voltage = 0;
    std::int64_t calibration_current = 0;
};

// Names of the fields whose values differ, in the order the read-back is checked:
// frequency, amplitude, points, sense, limit, thinning, averaging, generator offset,
// current sensor offset, calibration voltage, calibration current. Empty when all match.
std::vector<std::string> mismatched_fields(const DeviceSettings& target,
                                           const DeviceSettings& real);

// "current_sense_mode = 1000, limit_sense_mode = 2000, probe_freq = 100000.0, ...,
// calibration_coefficients = (0, 0, 0, 0)": the eleven values of the settings debug lines.
std::string describe_device_settings(const DeviceSettings& settings);

}  // namespace mdserver
