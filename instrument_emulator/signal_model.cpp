/*
 * Turns a measurement setup into the code pair for one sample point. It computes the sample's time
 * and asks the load model for voltage and current at that instant. It then adds the offsets that
 * the generator and current compensation codes cause. Finally it either scales both values to
 * readout units saturated to 16 bits, or converts them to 12-bit ADC codes carried in an unsigned
 * field.
 */
#include "instrument_emulator/signal_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace instrument_emulator {
namespace {

std::int16_t saturate16(double code) {
    constexpr double low = std::numeric_limits<std::int16_t>::min();
    constexpr double high = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(std::clamp(std::round(code), low, high));
}

// A signed 12-bit ADC code of value / full_scale, as the unsigned 12-bit field it arrives in.
std::int16_t adc_code(double value, double full_scale) {
    // Example: 2.5 V on the 10 V scale gives 512. -0.5 V gives -102.4, rounded to -102, which the
    // mask stores as 0xF9A.
    const double code = std::clamp(std::round(value / full_scale * 2048.0), -2048.0, 2047.0);
    return static_cast<std::int16_t>(static_cast<int>(code) & 0xFFF);
}

}  // namespace

// Example: an amplitude of 10 tenths (1.0 V) gives 30000 + 8 * 10 = 30080.
std::int32_t generator_zero_code(std::uint32_t amplitude_tenths) {
    return GENERATOR_ZERO_CODE_BASE +
           GENERATOR_ZERO_CODE_PER_TENTH_VOLT * static_cast<std::int32_t>(amplitude_tenths);
}

std::pair<std::int16_t, std::int16_t> point_codes(const SignalSetup& setup, std::uint64_t index) {
    // Example: index 10 with thinning 2 and averaging 5 is 100 samples, which is 1 microsecond at
    // 100 MHz.
    const double seconds =
        static_cast<double>(index) * setup.thinning * setup.averaging / FULL_SAMPLING_RATE_HZ;
    // A limiting resistor of 0 would let a short draw infinite current; take it as 1 ohm.
    const double series_ohm = std::max(1.0, static_cast<double>(setup.limit_ohm));
    const LoadResponse response = load_response(setup.load, setup.amplitude_tenths / 10.0,
                                                setup.frequency_hz, series_ohm, seconds);
    // The distance of the generator code from the amplitude's zero code shifts the voltage: code
    // 30180 at 1.0 V adds 100 * 0.1 mV = 10 mV.
    const double volts = response.volts + (setup.generator_offset_code -
                                           generator_zero_code(setup.amplitude_tenths)) *
                                              GENERATOR_OFFSET_VOLTS_PER_CODE;
    const double milliamps = response.milliamps + setup.current_offset_code * MILLIAMPS_PER_CODE;
    if (setup.raw_adc_codes) {
        return {adc_code(volts, ADC_VOLTAGE_FULL_SCALE_V),
                adc_code(milliamps / 1000.0 * setup.sense_ohm, ADC_SENSE_FULL_SCALE_V)};
    }
    // Example: 1.2345 V gives 1235 voltage codes and 40 mA gives 4000 current codes.
    return {saturate16(volts / VOLTS_PER_CODE), saturate16(milliamps / MILLIAMPS_PER_CODE)};
}

}  // namespace instrument_emulator
