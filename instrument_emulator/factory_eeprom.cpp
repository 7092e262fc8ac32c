/*
 * Lays out the factory EEPROM image. measurement_modes expands the frequency table against the
 * range table into the mode list. factory_eeprom walks that list in ID order and writes one record
 * per mode from the calibration and signal models, then the temperature sensor coefficients. Every
 * 16-bit value is stored one byte per word through put_word_pair.
 */
#include "instrument_emulator/factory_eeprom.hpp"

#include <array>

#include "instrument_emulator/calibration_model.hpp"
#include "instrument_emulator/signal_model.hpp"

namespace instrument_emulator {
namespace {

// One row of the range table; each frequency takes the first `count` rows in table order.
struct Range {
    std::uint32_t amplitude_tenths, current_ua, limit_ohm, sense_ohm;
};

// Amplitude and current ranges in the order the mode IDs count them.
constexpr std::array<Range, 28> RANGES{{
    {10, 500, 2000, 1000},  {10, 1000, 1000, 100}, {10, 5000, 200, 100},  {10, 10000, 100, 100},
    {15, 5000, 300, 100},   {15, 15000, 100, 100}, {20, 1000, 2000, 100}, {20, 2000, 1000, 100},
    {20, 5000, 400, 100},   {20, 10000, 200, 100}, {25, 25000, 100, 10},  {30, 10000, 300, 10},
    {30, 15000, 200, 10},   {40, 2000, 2000, 100}, {40, 10000, 400, 10},  {45, 15000, 300, 10},
    {50, 5000, 1000, 100},  {50, 25000, 200, 10},  {50, 50000, 100, 10},  {60, 15000, 400, 10},
    {67, 10000, 670, 10},   {75, 25000, 300, 10},  {75, 75000, 100, 10},  {100, 5000, 2000, 100},
    {100, 10000, 1000, 10}, {100, 25000, 400, 10}, {100, 50000, 200, 10}, {100, 90000, 111, 10},
}};

// Each frequency with the number of ranges it offers (the high ones stop at lower amplitudes).
constexpr std::array<std::pair<std::uint32_t, std::size_t>, 15> FREQUENCIES{{
    {1, 28},
    {5, 28},
    {10, 28},
    {50, 28},
    {100, 28},
    {400, 28},
    {1500, 28},
    {6000, 28},
    {25000, 28},
    {100000, 28},
    {400000, 28},
    {1500000, 28},
    {3000000, 21},
    {6000000, 13},
    {12000000, 10},
}};

// Splits a 16-bit value over two consecutive words, high byte first, each word holding one byte:
// 0x0100 becomes 0x0001 then 0x0000. Both addresses must lie below words.size().
void put_word_pair(std::vector<std::uint16_t>& words, std::size_t address, std::uint16_t value) {
    words[address] = value >> 8;
    words[address + 1] = value & 0xFF;
}

}  // namespace

const std::vector<Mode>& measurement_modes() {
    // Built once, on first call, frequency by frequency: the 1 Hz modes are IDs 0 to 27, 5 Hz
    // starts at 28, and 3 MHz takes only the first 21 rows; 12 × 28 + 21 + 13 + 10 gives 380.
    static const std::vector<Mode> modes = [] {
        std::vector<Mode> all;
        for (const auto& [frequency, count] : FREQUENCIES) {
            for (std::size_t i = 0; i < count; ++i) {
                const Range& r = RANGES[i];
                all.push_back(
                    {frequency, r.amplitude_tenths, r.current_ua, r.limit_ohm, r.sense_ohm});
            }
        }
        return all;
    }();
    return modes;
}

std::vector<std::uint16_t> factory_eeprom(std::size_t word_count) {
    // word_count must exceed the highest address written,
    // TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS + 3 = 8103, so it must be at least 8104
    // words.
    std::vector<std::uint16_t> words(word_count, ERASED_WORD);
    const auto& modes = measurement_modes();
    for (std::size_t id = 0; id < modes.size(); ++id) {
        const Mode& mode = modes[id];
        // Records are 8 words apart but only 6 are written, so words 6 and 7 of each record stay
        // erased; mode 379 starts at 1970 + 8 × 379 = 5002.
        const std::size_t base =
            CALIBRATION_SETTINGS_BASE_ADDRESS + CALIBRATION_SETTINGS_STRUCT_SIZE * id;
        const auto components = calibration_components(mode.frequency_hz, mode.amplitude_tenths,
                                                       mode.limit_ohm, mode.sense_ohm);
        put_word_pair(words, base,
                      static_cast<std::uint16_t>(generator_zero_code(mode.amplitude_tenths)));
        put_word_pair(words, base + 2, static_cast<std::uint16_t>(components.current));
        put_word_pair(words, base + 4, static_cast<std::uint16_t>(components.voltage));
    }
    put_word_pair(words, TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS, 0x0100);      // 1.0
    put_word_pair(words, TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS + 2, 0x0000);  // 0.0
    return words;
}

}  // namespace instrument_emulator
