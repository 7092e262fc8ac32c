/*
 * Turns the registers held at a start into seconds: delay, one probe period and samples over the
 * 100 MHz rate for a measurement, plus a fixed extra for calibration; scaled applies the time
 * factor in the clock's ticks.
 */
#include "instrument_emulator/timing.hpp"

#include <algorithm>

#include "instrument_emulator/registers.hpp"

namespace instrument_emulator {

double measurement_seconds(const Registers& registers) {
    const double delay = registers[REG_DELAY] * 1e-6;
    // A frequency of 0 counts as 1 Hz, giving a 1 s period instead of a division by zero.
    const double period = 1.0 / std::max<std::uint32_t>(registers[REG_FREQUENCY], 1);
    const double samples = static_cast<double>(registers[REG_NUM_POINTS]) *
                           registers[REG_THINNING] * registers[REG_AVERAGING] *
                           registers[REG_PERIODIC_AVERAGE];
    return delay + period + samples / SAMPLING_RATE_HZ;
}

double calibration_seconds(const Registers& registers) {
    return measurement_seconds(registers) + CALIBRATION_EXTRA_S;
}

Clock::duration scaled(double seconds, double time_scale) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(seconds * time_scale));
}

}  // namespace instrument_emulator
