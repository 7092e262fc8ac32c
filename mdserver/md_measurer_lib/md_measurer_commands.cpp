/*
 * Builds the instrument's register commands on top of ASAMeasurer::send_command. Each command ID
 * is two bytes, the kind (CMD_SET or CMD_GET) followed by the register, and only the reply's DATA
 * is kept. Numeric writes are encoded as 32-bit big-endian fields, and the instrument must echo
 * the DATA back or RuntimeFailure is raised. Flag writes send a fixed word and skip that check.
 * Reads decode the reply as unsigned or signed. A value out of range raises ArgumentFailure before
 * anything is sent.
 */
#include "md_measurer_commands.hpp"

#include <fmt/format.h>

#include "failures.hpp"
#include "md_measurer_core.hpp"
#include "register_access.hpp"

namespace md_measurer_lib {

namespace {

// Register numbers (byte 1 of the command ID).
enum Register : std::uint8_t {
    REG_CONTROL = 0x01,
    REG_STATUS = 0x02,
    REG_RESET = 0x03,
    REG_GENERATOR_MODE = 0x04,
    REG_PROBE_FREQUENCY = 0x11,
    REG_PROBE_VOLTAGE = 0x12,
    REG_SENSE_RESISTOR = 0x13,
    REG_LIMIT_RESISTOR = 0x14,
    REG_VGA_GAIN = 0x15,
    REG_GENERATOR_OFFSET = 0x16,
    REG_VGA_OFFSET = 0x17,
    REG_CURRENT_SENSOR_OFFSET = 0x18,
    REG_DISCRETIZATION_FREQUENCY = 0x21,
    REG_NUM_POINTS = 0x22,
    REG_FRAME_SIZE = 0x23,
    REG_AVERAGING = 0x24,
    REG_STROBE_PERIOD = 0x25,
    REG_STROBE_SHIFT = 0x26,
    REG_THINNING = 0x27,
    REG_PERIODIC_AVERAGE = 0x28,
    REG_DELAY = 0x30,
    REG_TEMPERATURE = 0x41,
    REG_HARDWARE_VERSION = 0x51,
    REG_SERIAL_NUMBER = 0x52,
    REG_FIRMWARE_VERSION = 0x53,
    REG_CLEAR_EEPROM = 0x60,
    REG_EEPROM_WORD = 0x61,
    REG_CURRENT_SENSOR_OFFSET_EEPROM = 0x83,
    REG_CALIBRATION_VOLTAGE = 0x90,
    REG_CALIBRATION_CURRENT = 0x91,
    REG_DEBUG_POINT_FORMULA = 0xF2,
    REG_DEBUG_READ_FROM_MEMORY = 0xF5,
};

// Tenths of a volt on the line.
constexpr double VOLTAGE_STEPS_PER_VOLT = 10.0;
// The largest value of either 16-bit half of an EEPROM word command; also the mask applied to a
// word read back.
constexpr std::int64_t WORD_MAX = 0xFFFF;

// Byte 0 is the command kind and byte 1 the register, matching the comment on Register.
Bytes id_of(std::uint8_t kind, std::uint8_t reg) {
    return {kind, reg};
}

// set_u32 and set_s32 differ only in how the value is encoded; both require the echo to match.
void set_u32(ASAMeasurer& m, std::uint8_t reg, Number value) {
    set_register(m, reg, value, Encoding::U32, true);
}
void set_s32(ASAMeasurer& m, std::uint8_t reg, Number value) {
    set_register(m, reg, value, Encoding::S32, true);
}
// A uint32_t always fits the unsigned encoding, so this cannot raise ArgumentFailure; the reply is
// not compared.
void set_flags(ASAMeasurer& m, std::uint8_t reg, std::uint32_t flags) {
    set_register(m, reg, flags, Encoding::U32, false);
}

// Each call reads REG_STATUS afresh, so testing two bits costs two exchanges.
bool status_bit(ASAMeasurer& m, std::uint32_t flag) {
    return (get_status(m) & flag) != 0;
}

// Reads bytes 1 to 3 of the reply DATA; byte 0 is not used.
VersionTriple version_of(const Bytes& data) {
    return {data[1], data[2], data[3]};
}

// Word address in DATA bytes 0-1, value in bytes 2-3: each must fit its half.
std::uint32_t eeprom_word_data(std::int64_t address, std::int64_t data) {
    if (address < 0 || address > WORD_MAX)
        throw ArgumentFailure(
            fmt::format("address should be in range uint16: [0; 65535], got {}", address));
    if (data < 0 || data > WORD_MAX)
        throw ArgumentFailure(
            fmt::format("data should be in range uint16: [0; 65535], got {}", data));
    // Both halves are checked first, so the shift stays within 32 bits: address 3 and data 0x1234
    // give 0x00031234, sent as 00 03 12 34.
    return static_cast<std::uint32_t>(address << 16 | data);
}

}  // namespace

void set_register(ASAMeasurer& m, std::uint8_t reg, ByteView data, bool accept_test) {
    const Bytes id = id_of(CMD_SET, reg);
    // The command is sent before the echo is compared, so a RuntimeFailure from the check comes
    // after the instrument has received the write.
    const auto reply = m.send_command(id, data, DEFAULT_C);
    if (accept_test) check_acceptance(data, reply.data, id);
}

void set_register(ASAMeasurer& m, std::uint8_t reg, Number value, Encoding encoding,
                  bool accept_test) {
    // Encoding comes first, so an ArgumentFailure here means nothing was sent.
    set_register(m, reg, convert_int32_to_bytes(value, encoding == Encoding::S32), accept_test);
}

// Sends a GET with DEFAULT_DATA and returns only the reply's DATA.
Bytes get_register(ASAMeasurer& m, std::uint8_t reg) {
    return m.send_command(id_of(CMD_GET, reg), DEFAULT_DATA, DEFAULT_C).data;
}

std::uint32_t get_register_u32(ASAMeasurer& m, std::uint8_t reg) {
    // The reply is read unsigned over up to 8 bytes, and the cast keeps its low 32 bits.
    return static_cast<std::uint32_t>(convert_bytes_to_int32(get_register(m, reg)));
}

std::int32_t get_register_s32(ASAMeasurer& m, std::uint8_t reg) {
    // The reply is read signed, so ff ff ff fe gives -2.
    return static_cast<std::int32_t>(convert_bytes_to_int32(get_register(m, reg), true));
}

void launch_measurement(ASAMeasurer& m, bool norm_measurement) {
    // The start flag always goes in, with the memory-table flag added only for a normalized
    // measurement, all in one REG_CONTROL word.
    set_flags(
        m, REG_CONTROL,
        C5301_MEAS_START_FLAG | (norm_measurement ? C5301_USE_NORM_TABLE_FROM_MEMORY_FLAG : 0u));
}

void launch_calibration(ASAMeasurer& m) {
    set_flags(m, REG_CONTROL, C5301_DEVICE_CALIBRATION_FLAG | C5301_MEAS_START_FLAG);
}

void set_norm_tablesource(ASAMeasurer& m, std::uint32_t source) {
    if (source != NORM_TABLE_SOURCE_MCU && source != NORM_TABLE_SOURCE_EEPROM)
        throw ArgumentFailure(fmt::format("Unknown normalization table source {}", source));
    const std::uint32_t value =
        source == NORM_TABLE_SOURCE_EEPROM ? C5301_USE_NORM_TABLE_FROM_MEMORY_FLAG : 0;
    // The flag shifted into the upper 16 bits is always sent; the lower 16 bits carry the flag
    // only for the EEPROM source and 0 for the MCU source.
    set_flags(m, REG_CONTROL, C5301_USE_NORM_TABLE_FROM_MEMORY_FLAG << 16 | value);
}

void reset_measurement_ready_flag(ASAMeasurer& m) {
    // The three reset functions each write one flag word to REG_STATUS without an echo check.
    set_flags(m, REG_STATUS, C5302_MEAS_READY_FLAG);
}
void reset_generator_button_flag(ASAMeasurer& m) {
    set_flags(m, REG_STATUS, C5302_MEAS_BY_BTN_GEN_FLAG);
}
void reset_measurer_button_flag(ASAMeasurer& m) {
    set_flags(m, REG_STATUS, C5302_MEAS_BY_BTN_RX_FLAG);
}
std::uint32_t get_status(ASAMeasurer& m) {
    return get_register_u32(m, REG_STATUS);
}
bool check_measurement_readiness(ASAMeasurer& m) {
    return status_bit(m, C4702_MEAS_READY_FLAG);
}
bool check_gen_button_pressed(ASAMeasurer& m) {
    return status_bit(m, C4702_MEAS_BY_BTN_GEN_FLAG);
}
bool check_rx_button_pressed(ASAMeasurer& m) {
    return status_bit(m, C4702_MEAS_BY_BTN_RX_FLAG);
}
bool check_measurer_ready(ASAMeasurer& m) {
    return status_bit(m, C4702_MEASURER_DEVICE_READY_FLAG);
}

void reset_device(ASAMeasurer& m) {
    set_flags(m, REG_RESET, C5303_RESET_FLAG);
}

void set_generator_operating_mode(ASAMeasurer& m, bool mode) {
    // Upper 16 bits hold the continuous-generator flag, lower 16 bits hold 1 for true or 0 for
    // false.
    set_flags(m, REG_GENERATOR_MODE, C5304_GEN_CONTINUOUS_FLAG << 16 | (mode ? 1u : 0u));
}
std::uint32_t get_generator_operating_mode(ASAMeasurer& m) {
    return get_register_u32(m, REG_GENERATOR_MODE);
}

void set_probe_signal_frequency(ASAMeasurer& m, Number frequency) {
    set_u32(m, REG_PROBE_FREQUENCY, frequency);
}
std::uint32_t get_probe_signal_frequency(ASAMeasurer& m) {
    return get_register_u32(m, REG_PROBE_FREQUENCY);
}

void set_probe_signal_voltage(ASAMeasurer& m, Number voltage) {
    // Volts are sent in steps: 2.5 becomes 25.0 and is truncated to 25. A negative voltage is
    // outside uint32 and is refused.
    set_u32(m, REG_PROBE_VOLTAGE, voltage.as_double() * VOLTAGE_STEPS_PER_VOLT);
}
double get_probe_signal_voltage(ASAMeasurer& m) {
    // A register value of 25 reads back as 2.5.
    return get_register_u32(m, REG_PROBE_VOLTAGE) / VOLTAGE_STEPS_PER_VOLT;
}

void set_current_sensor_mode(ASAMeasurer& m, Number current_sense_mode, Number current_limit_mode,
                             Number /*amplifier_mode: the instrument has no such register*/) {
    // Sense is written before limit, so if the limit write fails the sense register has already
    // been changed.
    set_u32(m, REG_SENSE_RESISTOR, current_sense_mode);
    set_u32(m, REG_LIMIT_RESISTOR, current_limit_mode);
}
CurrentSensorMode get_current_sensor_mode(ASAMeasurer& m) {
    const auto sense = get_register_u32(m, REG_SENSE_RESISTOR);
    const auto limit = get_register_u32(m, REG_LIMIT_RESISTOR);
    // The third field is the fixed 1, since no amplifier register is read.
    return {sense, limit, 1};
}

void set_vga_gain_coefficient(ASAMeasurer& m, Number coefficient) {
    set_s32(m, REG_VGA_GAIN, coefficient);
}
std::int32_t get_vga_gain_coefficient(ASAMeasurer& m) {
    return get_register_s32(m, REG_VGA_GAIN);
}
void set_generator_offset_compensation(ASAMeasurer& m, Number coefficient_code) {
    set_s32(m, REG_GENERATOR_OFFSET, coefficient_code);
}
std::int32_t get_generator_offset_compensation(ASAMeasurer& m) {
    return get_register_s32(m, REG_GENERATOR_OFFSET);
}
void set_vga_offset_compensation(ASAMeasurer& m, Number coefficient) {
    set_s32(m, REG_VGA_OFFSET, coefficient);
}
std::int32_t get_vga_offset_compensation(ASAMeasurer& m) {
    return get_register_s32(m, REG_VGA_OFFSET);
}
void set_current_sensor_offset_compensation(ASAMeasurer& m, Number coefficient) {
    set_s32(m, REG_CURRENT_SENSOR_OFFSET, coefficient);
}
std::int32_t get_current_sensor_offset_compensation(ASAMeasurer& m) {
    return get_register_s32(m, REG_CURRENT_SENSOR_OFFSET);
}

void set_discretization_frequency(ASAMeasurer& m, Number frequency) {
    set_u32(m, REG_DISCRETIZATION_FREQUENCY, frequency);
}
std::uint32_t get_discretization_frequency(ASAMeasurer& m) {
    return get_register_u32(m, REG_DISCRETIZATION_FREQUENCY);
}
void set_measurement_num_points(ASAMeasurer& m, Number num_points) {
    set_u32(m, REG_NUM_POINTS, num_points);
}
std::uint32_t get_measurement_num_points(ASAMeasurer& m) {
    return get_register_u32(m, REG_NUM_POINTS);
}
void set_frame_size(ASAMeasurer& m, Number frame_size) {
    set_u32(m, REG_FRAME_SIZE, frame_size);
}
std::uint32_t get_frame_size(ASAMeasurer& m) {
    return get_register_u32(m, REG_FRAME_SIZE);
}
void set_averaging_factor(ASAMeasurer& m, Number averaging_factor) {
    set_u32(m, REG_AVERAGING, averaging_factor);
}
std::uint32_t get_averaging_factor(ASAMeasurer& m) {
    return get_register_u32(m, REG_AVERAGING);
}
void set_strobe_period(ASAMeasurer& m, Number num_points) {
    set_u32(m, REG_STROBE_PERIOD, num_points);
}
std::uint32_t get_strobe_period(ASAMeasurer& m) {
    return get_register_u32(m, REG_STROBE_PERIOD);
}
void set_strobe_shift(ASAMeasurer& m, Number shift) {
    set_u32(m, REG_STROBE_SHIFT, shift);
}
std::uint32_t get_strobe_shift(ASAMeasurer& m) {
    return get_register_u32(m, REG_STROBE_SHIFT);
}
void set_thinning_factor(ASAMeasurer& m, Number thinning_factor) {
    set_u32(m, REG_THINNING, thinning_factor);
}
std::uint32_t get_thinning_factor(ASAMeasurer& m) {
    return get_register_u32(m, REG_THINNING);
}
void set_periodic_average_num_periods(ASAMeasurer& m, Number num_periods) {
    set_u32(m, REG_PERIODIC_AVERAGE, num_periods);
}
std::uint32_t get_periodic_average_num_periods(ASAMeasurer& m) {
    return get_register_u32(m, REG_PERIODIC_AVERAGE);
}
void set_delay_before_measurement(ASAMeasurer& m, Number delay) {
    set_u32(m, REG_DELAY, delay);
}
std::uint32_t get_delay_before_measurement(ASAMeasurer& m) {
    return get_register_u32(m, REG_DELAY);
}

std::pair<int, int> get_probes_temperature(ASAMeasurer& m) {
    const auto data = get_register(m, REG_TEMPERATURE);
    const ByteView bytes(data);
    // The first two and the last two bytes of the reply, each read as an unsigned big-endian
    // number.
    return {static_cast<int>(convert_bytes_to_int32(bytes.first(2))),
            static_cast<int>(convert_bytes_to_int32(bytes.last(2)))};
}
VersionTriple get_hardware_version(ASAMeasurer& m) {
    return version_of(get_register(m, REG_HARDWARE_VERSION));
}
std::uint32_t get_serial_number(ASAMeasurer& m) {
    return get_register_u32(m, REG_SERIAL_NUMBER);
}
VersionTriple get_firmware_version(ASAMeasurer& m) {
    return version_of(get_register(m, REG_FIRMWARE_VERSION));
}

void clear_eeprom(ASAMeasurer& m, Number data) {
    set_u32(m, REG_CLEAR_EEPROM, data);
}
void set_word_to_eeprom(ASAMeasurer& m, std::int64_t address, std::int64_t data) {
    set_u32(m, REG_EEPROM_WORD, eeprom_word_data(address, data));
}
std::uint16_t get_word_from_eeprom(ASAMeasurer& m, std::int64_t address) {
    // The request holds the address in the upper half and 0 in the lower half, and is sent without
    // an echo check.
    const auto request = convert_int32_to_bytes(eeprom_word_data(address, 0));
    const auto reply = m.send_command(id_of(CMD_GET, REG_EEPROM_WORD), request, DEFAULT_C);
    // Only the low 16 bits of the reply are returned.
    return static_cast<std::uint16_t>(convert_bytes_to_int32(reply.data) & WORD_MAX);
}
void set_current_sensor_offset_compensation_to_eeprom(ASAMeasurer& m,
                                                      Number current_sensor_offset) {
    // A signed write to its own register, separate from REG_CURRENT_SENSOR_OFFSET.
    set_s32(m, REG_CURRENT_SENSOR_OFFSET_EEPROM, current_sensor_offset);
}
std::int32_t get_current_sensor_offset_compensation_from_eeprom(ASAMeasurer& m) {
    return get_register_s32(m, REG_CURRENT_SENSOR_OFFSET_EEPROM);
}

void set_calibration_voltage(ASAMeasurer& m, Number voltage) {
    // Written as a signed value with no scaling, unlike the probe voltage.
    set_s32(m, REG_CALIBRATION_VOLTAGE, voltage);
}
std::int32_t get_calibration_voltage(ASAMeasurer& m) {
    return get_register_s32(m, REG_CALIBRATION_VOLTAGE);
}
void set_calibration_current(ASAMeasurer& m, Number current) {
    set_s32(m, REG_CALIBRATION_CURRENT, current);
}
std::int32_t get_calibration_current(ASAMeasurer& m) {
    return get_register_s32(m, REG_CALIBRATION_CURRENT);
}

void debug_point_formula_disable_mode(ASAMeasurer& m, bool debug_mode) {
    // The debug registers take 1 or 0 as a flag word with no echo check.
    set_flags(m, REG_DEBUG_POINT_FORMULA, debug_mode ? 1u : 0u);
}
void debug_read_from_memory_mode(ASAMeasurer& m, bool debug_mode) {
    set_flags(m, REG_DEBUG_READ_FROM_MEMORY, debug_mode ? 1u : 0u);
}

}  // namespace md_measurer_lib
