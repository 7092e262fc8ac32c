// What the instrument reports for a measurement: the sampled IV-curve as voltage and current
// codes, including the offsets that the generator and current sensor compensation codes add.
#pragma once

#include <cstdint>
#include <utility>

#include "instrument_emulator/load_model.hpp"

namespace instrument_emulator {

// The instrument samples at this fixed rate; thinning and averaging only reduce it.
inline constexpr double FULL_SAMPLING_RATE_HZ = 100'000'000.0;
// Readout units: one voltage code is 1 mV, one current code 0.01 mA.
inline constexpr double VOLTS_PER_CODE = 0.001;
inline constexpr double MILLIAMPS_PER_CODE = 0.01;
// The voltage channel's zero level moves by this much per generator offset code, and rises
// with the code. It is 0 V at generator_zero_code().
inline constexpr double GENERATOR_OFFSET_VOLTS_PER_CODE = 0.0001;
inline constexpr std::int32_t GENERATOR_ZERO_CODE_BASE = 30000;
inline constexpr std::int32_t GENERATOR_ZERO_CODE_PER_TENTH_VOLT = 8;
// With the point formula off the codes are raw 12-bit ADC codes: full scale is 10 V on the
// voltage channel and 1 V across the sense resistor on the current channel.
inline constexpr double ADC_VOLTAGE_FULL_SCALE_V = 10.0;
inline constexpr double ADC_SENSE_FULL_SCALE_V = 1.0;

// The generator offset code at which the zero level of the voltage channel is 0 V; it
// depends on the amplitude as the generator's output stage does.
std::int32_t generator_zero_code(std::uint32_t amplitude_tenths);

// Everything a measurement depends on, captured when it starts.
struct SignalSetup {
    Load load;
    std::uint32_t frequency_hz = 100000;
    std::uint32_t amplitude_tenths = 10;
    std::uint32_t limit_ohm = 2000;
    std::uint32_t sense_ohm = 1000;
    std::uint32_t thinning = 1;
    std::uint32_t averaging = 1;
    std::int32_t generator_offset_code = 32767;
    std::int32_t current_offset_code = 0;
    bool raw_adc_codes = false;
};

// The (voltage code, current code) pair of point `index`, taken at the instant
// index * thinning * averaging / FULL_SAMPLING_RATE_HZ after the start.
std::pair<std::int16_t, std::int16_t> point_codes(const SignalSetup& setup, std::uint64_t index);

}  // namespace instrument_emulator
