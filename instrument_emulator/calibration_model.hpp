// What the instrument's own calibration finds for a mode: its voltage and current components.
#pragma once

#include <cstdint>

namespace instrument_emulator {

struct CalibrationComponents {
    std::int32_t voltage = 0;
    std::int32_t current = 0;
};

// A fixed function of the mode (frequency, amplitude, limiting and sense resistor), always
// within 0 to 2047, the range the host accepts for loaded components. The load between the
// probes does not enter: the host calibrates with short-circuited probes.
CalibrationComponents calibration_components(std::uint32_t frequency_hz,
                                             std::uint32_t amplitude_tenths,
                                             std::uint32_t limit_ohm, std::uint32_t sense_ohm);

}  // namespace instrument_emulator
