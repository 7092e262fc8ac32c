// How long the instrument takes: a measurement and its own calibration, from the registers it
// holds when they start. Emulated time is the instrument's own times a scale factor (1: as
// slow as the instrument; tests choose less).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace instrument_emulator {

using Clock = std::chrono::steady_clock;
using Registers = std::array<std::uint32_t, 256>;

inline constexpr double SAMPLING_RATE_HZ = 100'000'000;
// What the instrument's own calibration takes beyond one measurement of the mode.
inline constexpr double CALIBRATION_EXTRA_S = 0.1;

// The delay before the measurement (register 30), then up to one probe period for the
// generator to reach the start of a period (11), then the acquisition: points (22), each of
// thinning (27) times averaging (24) samples at 100 MHz, over periodic-averaging periods (28).
double measurement_seconds(const Registers& registers);
double calibration_seconds(const Registers& registers);

Clock::duration scaled(double seconds, double time_scale);

}  // namespace instrument_emulator
