// The EEPROM content of a new instrument: a calibration record for each of the 380 modes and
// the generator probe's temperature sensor calibration, at the addresses the host reads.
#pragma once

#include <cstdint>
#include <vector>

namespace instrument_emulator {

inline constexpr std::uint32_t CALIBRATION_SETTINGS_BASE_ADDRESS = 1970;
inline constexpr std::uint32_t CALIBRATION_SETTINGS_STRUCT_SIZE = 8;
inline constexpr std::uint32_t TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS = 8100;
inline constexpr std::uint16_t ERASED_WORD = 0xFFFF;

// One measurement mode with the resistors the host selects for it.
struct Mode {
    std::uint32_t frequency_hz = 0;
    std::uint32_t amplitude_tenths = 0;
    std::uint32_t current_ua = 0;
    std::uint32_t limit_ohm = 0;
    std::uint32_t sense_ohm = 0;
};

// The 380 modes in mode-ID order.
const std::vector<Mode>& measurement_modes();

// All words of the EEPROM: erased everywhere except the records and the temperature sensor
// calibration (factor 1.0, offset 0.0). Each record holds the zero-level generator offset and
// the calibration components of its mode, so a new instrument measures centred curves.
std::vector<std::uint16_t> factory_eeprom(std::size_t word_count);

}  // namespace instrument_emulator
