/*
 * Derives the voltage and current calibration components from the mode. Both start at 1000 plus
 * ten per decade of frequency. Voltage then adds amplitude terms and current adds resistor terms,
 * and each is clamped to 0..2047.
 */
#include "instrument_emulator/calibration_model.hpp"

#include <algorithm>

namespace instrument_emulator {
namespace {

// Counts decimal digits minus one: 9 gives 0 and 1000 gives 3, so a 1000 Hz mode adds 30 to each
// component.
std::int64_t decade(std::uint32_t value) {
    std::int64_t digits = 0;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

std::int32_t component(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 2047));
}

}  // namespace

CalibrationComponents calibration_components(std::uint32_t frequency_hz,
                                             std::uint32_t amplitude_tenths,
                                             std::uint32_t limit_ohm, std::uint32_t sense_ohm) {
    const std::int64_t frequency_part = 10 * decade(frequency_hz);
    return {component(1000 + 4 * std::int64_t{amplitude_tenths} + frequency_part),
            component(1000 + std::int64_t{limit_ohm} / 10 + std::int64_t{sense_ohm} / 100 +
                      frequency_part)};
}

}  // namespace instrument_emulator
