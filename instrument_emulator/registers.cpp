/*
 * Holds the fixed table of plain value registers, each with its number, signedness, accepted range
 * and power-on value. It looks up an entry by number. It also turns the raw DATA bits of a write
 * into the value the register keeps, by clamping them into the entry's range. A signed register
 * reads DATA as a two's-complement s32 before clamping and an unsigned one reads it as u32. The
 * clamped value then goes back out as DATA bits.
 */
#include "instrument_emulator/registers.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace instrument_emulator {
namespace {

// The bounds are widened to 64 bits so that both the u32 and s32 ranges fit in RegisterSpec's
// int64 low and high.
constexpr std::int64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t S32_MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t S32_MAX = std::numeric_limits<std::int32_t>::max();

// Power-on values are the instrument's own, none of them a mode the host would choose, so a
// host cannot get by on the instrument already holding what it wants.
constexpr std::array<RegisterSpec, 20> REGISTERS{{
    {0x11, "probe_signal_frequency", false, 1, 12'000'000, POWER_ON_FREQUENCY},
    {0x12, "probe_signal_voltage_tenths", false, 0, 100, 5},
    {0x13, "current_sense_resistor", false, 0, U32_MAX, 100},
    {0x14, "current_limit_resistor", false, 0, U32_MAX, 100},
    {0x15, "vga_gain_coefficient", true, 0, 255, 0},
    {0x16, "generator_offset_compensation", true, 0, 65535, 0},
    {0x17, "vga_offset_compensation", true, S32_MIN, S32_MAX, 0},
    {0x18, "current_sensor_offset_compensation", true, S32_MIN, S32_MAX, 0},
    {0x21, "discretization_frequency", false, 1, 100'000'000, 100'000'000},
    {0x22, "measurement_num_points", false, 0, U32_MAX, 256},
    {0x23, "frame_size", false, 1, 16383, 64},
    {0x24, "averaging_factor", false, 1, U32_MAX, 1},
    {0x25, "strobe_period", false, 0, U32_MAX, 0},
    {0x26, "strobe_shift", false, 0, U32_MAX, 0},
    {0x27, "thinning_factor", false, 1, U32_MAX, 1},
    {0x28, "periodic_average_num_periods", false, 1, U32_MAX, 1},
    {0x30, "delay_before_measurement", false, 0, U32_MAX, 0},
    {0x83, "current_sensor_offset_compensation_eeprom", true, S32_MIN, S32_MAX, 0},
    {0x90, "calibration_voltage", true, S32_MIN, S32_MAX, 0},
    {0x91, "calibration_current", true, S32_MIN, S32_MAX, 0},
}};

}  // namespace

std::span<const RegisterSpec> plain_registers() {
    return REGISTERS;
}

// Linear search over the table; any number not listed gives nullptr, including the numbers that
// have their own behaviour, such as 0x02.
const RegisterSpec* find_plain_register(std::uint8_t number) {
    const auto it =
        std::find_if(REGISTERS.begin(), REGISTERS.end(),
                     [number](const RegisterSpec& spec) { return spec.number == number; });
    return it == REGISTERS.end() ? nullptr : &*it;
}

// Example: on frame_size (1 to 16383) a write of 0 is taken as 1 and 20000 as 16383. On a signed
// register with the full s32 range, 0xFFFFFFFF reads as -1 and stays 0xFFFFFFFF. On
// vga_gain_coefficient (signed, 0 to 255) the same bits clamp to 0.
std::uint32_t accepted_value(const RegisterSpec& spec, std::uint32_t data) {
    const std::int64_t value =
        spec.is_signed ? std::int64_t{static_cast<std::int32_t>(data)} : std::int64_t{data};
    return static_cast<std::uint32_t>(std::clamp(value, spec.low, spec.high));
}

}  // namespace instrument_emulator
