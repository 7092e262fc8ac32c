// The plain value registers: written by a set command, read by a get command, each with the
// range the instrument holds. A value outside the range is taken as the nearest end of it,
// and the set reply echoes what was taken, so the host's echo test sees the refusal.
#pragma once

#include <cstdint>
#include <span>

namespace instrument_emulator {

struct RegisterSpec {
    std::uint8_t number = 0;
    const char* name = "";
    bool is_signed = false;  // s32 in DATA, else u32
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::uint32_t power_on = 0;  // value after power-on and reset, as DATA bits
};

inline constexpr std::uint32_t POWER_ON_FREQUENCY = 1000;  // Hz

std::span<const RegisterSpec> plain_registers();
const RegisterSpec* find_plain_register(std::uint8_t number);

// The DATA bits the register holds after `data` was written to it.
std::uint32_t accepted_value(const RegisterSpec& spec, std::uint32_t data);

// Register numbers with their own behaviour.
inline constexpr std::uint8_t REG_CONTROL = 0x01;
inline constexpr std::uint8_t REG_STATUS = 0x02;
inline constexpr std::uint8_t REG_RESET = 0x03;
inline constexpr std::uint8_t REG_GENERATOR_MODE = 0x04;
inline constexpr std::uint8_t REG_FREQUENCY = 0x11;
inline constexpr std::uint8_t REG_AMPLITUDE = 0x12;
inline constexpr std::uint8_t REG_SENSE_RESISTOR = 0x13;
inline constexpr std::uint8_t REG_LIMIT_RESISTOR = 0x14;
inline constexpr std::uint8_t REG_GENERATOR_OFFSET = 0x16;
inline constexpr std::uint8_t REG_CURRENT_OFFSET = 0x18;
inline constexpr std::uint8_t REG_NUM_POINTS = 0x22;
inline constexpr std::uint8_t REG_FRAME_SIZE = 0x23;
inline constexpr std::uint8_t REG_AVERAGING = 0x24;
inline constexpr std::uint8_t REG_THINNING = 0x27;
inline constexpr std::uint8_t REG_PERIODIC_AVERAGE = 0x28;
inline constexpr std::uint8_t REG_DELAY = 0x30;
inline constexpr std::uint8_t REG_TEMPERATURES = 0x41;
inline constexpr std::uint8_t REG_HARDWARE_VERSION = 0x51;
inline constexpr std::uint8_t REG_SERIAL_NUMBER = 0x52;
inline constexpr std::uint8_t REG_FIRMWARE_VERSION = 0x53;
inline constexpr std::uint8_t REG_CLEAR_EEPROM = 0x60;
inline constexpr std::uint8_t REG_EEPROM_WORD = 0x61;
inline constexpr std::uint8_t REG_CALIBRATION_VOLTAGE = 0x90;
inline constexpr std::uint8_t REG_CALIBRATION_CURRENT = 0x91;
inline constexpr std::uint8_t REG_POINT_FORMULA_DISABLE = 0xF2;
inline constexpr std::uint8_t REG_READ_FROM_MEMORY = 0xF5;
inline constexpr std::uint8_t REG_IV_CURVE = 0x01;  // with the readout kind "A"

}  // namespace instrument_emulator
