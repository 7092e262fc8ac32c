/*
 * Compares two parameter sets field by field and formats one set as a debug line. Neither function
 * talks to the device.
 */
#include "device_settings.hpp"

#include <fmt/format.h>

#include "typegate/number_format.hpp"

namespace mdserver {

using typegate::format_number;

std::vector<std::string> mismatched_fields(const DeviceSettings& target,
                                           const DeviceSettings& real) {
    std::vector<std::string> names;
    // Appends a name only when its field differs, so the names come out in the order of the check
    // calls below.
    const auto check = [&names](bool equal, const char* name) {
        if (!equal) names.emplace_back(name);
    };
    // Frequency and amplitude are doubles and are compared with ==, so any difference at all, even
    // a rounding one, counts as a mismatch.
    check(target.probe_signal_frequency == real.probe_signal_frequency, "probe_signal_frequency");
    check(target.max_voltage == real.max_voltage, "max_voltage");
    check(target.n_points == real.n_points, "n_points");
    check(target.current_sense_mode == real.current_sense_mode, "current_sense_mode");
    check(target.current_limit_mode == real.current_limit_mode, "current_limit_mode");
    check(target.thinning_factor == real.thinning_factor, "thinning_factor");
    check(target.averaging_factor == real.averaging_factor, "averaging_factor");
    check(target.generator_offset_compensation == real.generator_offset_compensation,
          "generator_offset_compensation");
    check(target.current_sensor_offset_compensation == real.current_sensor_offset_compensation,
          "current_sensor_offset_compensation");
    check(target.calibration_voltage == real.calibration_voltage, "calibration_voltage");
    check(target.calibration_current == real.calibration_current, "calibration_current");
    return names;
}

// Prints current_limit_mode under the label limit_sense_mode. The two offsets and the two
// calibration values are grouped as calibration_coefficients. Each value goes through
// format_number.
std::string describe_device_settings(const DeviceSettings& s) {
    return fmt::format(
        "current_sense_mode = {}, limit_sense_mode = {}, probe_freq = {}, voltage = {}, num_points "
        "= {}, "
        "thinning_factor = {}, averaging_factor = {}, calibration_coefficients = ({}, {}, {}, {})",
        format_number(s.current_sense_mode), format_number(s.current_limit_mode),
        format_number(s.probe_signal_frequency), format_number(s.max_voltage),
        format_number(s.n_points), format_number(s.thinning_factor),
        format_number(s.averaging_factor), format_number(s.generator_offset_compensation),
        format_number(s.current_sensor_offset_compensation), format_number(s.calibration_voltage),
        format_number(s.calibration_current));
}

}  // namespace mdserver
