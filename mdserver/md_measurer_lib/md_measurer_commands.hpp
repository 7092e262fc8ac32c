// The instrument's register command set: one operation per register and direction, each one
// or two frame exchanges. Every operation here is also a member of ASAMeasurer under the same
// name (except get_frame); callers outside the library use the members.
//
// Encodings: u32 and s32 are big-endian over the 4 DATA bytes. Arguments are truncated
// toward zero; a value outside the encoding is an ArgumentFailure and nothing is sent.
// "Accept test": the reply's DATA must echo the DATA sent, else RuntimeFailure
// "Command {}. Device didn’t accept the data. Sent {}, got {}.".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "md_measurer_aux.hpp"

namespace md_measurer_lib {

class ASAMeasurer;

// Kinds of command: byte 0 of the ID.
inline constexpr std::uint8_t CMD_SET = 0x53;      // "S": write the register from DATA
inline constexpr std::uint8_t CMD_GET = 0x47;      // "G": read the register into the reply's DATA
inline constexpr std::uint8_t CMD_READOUT = 0x41;  // "A": the reply carries a payload

// Fillers: the DATA of every get request and the CRC field of every request.
inline constexpr std::array<std::uint8_t, 4> DEFAULT_DATA{0x11, 0x22, 0x33, 0x44};
inline constexpr std::array<std::uint8_t, 2> DEFAULT_C{0x55, 0x66};

// Flag words, named C + command ID + meaning.
inline constexpr std::uint32_t C5301_MEAS_START_FLAG = 1;
inline constexpr std::uint32_t C5301_DEVICE_CALIBRATION_FLAG = 2;
inline constexpr std::uint32_t C5301_USE_NORM_TABLE_FROM_MEMORY_FLAG = 4;
inline constexpr std::uint32_t C5301_RESULT_REORDER_FLAG =
    256;  // defined by the instrument, never sent
inline constexpr std::uint32_t NORM_TABLE_SOURCE_MCU = 0;
inline constexpr std::uint32_t NORM_TABLE_SOURCE_EEPROM = 1;
inline constexpr std::uint32_t C4702_MEAS_READY_FLAG = 1;
inline constexpr std::uint32_t C4702_MEAS_BY_BTN_GEN_FLAG = 2;
inline constexpr std::uint32_t C4702_MEAS_BY_BTN_RX_FLAG = 4;
inline constexpr std::uint32_t C4702_MEASURER_DEVICE_READY_FLAG = 2147483648u;
inline constexpr std::uint32_t C5302_MEAS_READY_FLAG = 1;
inline constexpr std::uint32_t C5302_MEAS_BY_BTN_GEN_FLAG = 2;
inline constexpr std::uint32_t C5302_MEAS_BY_BTN_RX_FLAG = 4;
inline constexpr std::uint32_t C5303_RESET_FLAG = 1;
inline constexpr std::uint32_t C5304_GEN_CONTINUOUS_FLAG = 1;

// Readout limits: the frame number and the payload size share the 4 DATA bytes.
inline constexpr std::int64_t MAX_FRAME_NUMBER = 65535;
inline constexpr std::int64_t MAX_FRAME_POINTS = 16383;

// Defaults of wait_for_the_measurement.
inline constexpr double MEASUREMENT_TIMEOUT_S = 5.0;
inline constexpr double MEASUREMENT_POLLING_PERIOD_S = 0.1;

// Three numbers of a version: DATA bytes 1, 2, 3 (byte 0 ignored).
using VersionTriple = std::tuple<int, int, int>;
// Sense resistor, limiting resistor, amplifier mode (always reported as 1).
using CurrentSensorMode = std::tuple<std::uint32_t, std::uint32_t, int>;

// 53 01: control flags.
void launch_measurement(ASAMeasurer& m,
                        bool norm_measurement = false);  // DATA 1, or 5 with the norm table
void launch_calibration(ASAMeasurer& m);                 // DATA 3
// As 53 04 does, the high 16 bits name the flag written (C5301_USE_NORM_TABLE_FROM_MEMORY_FLAG)
// and the low 16 bits carry its value in the flag's own place: 00 04 00 04 for the EEPROM,
// 00 04 00 00 for the microcontroller. The start flag (bit 0) and the calibration flag stay
// clear, so choosing a source never starts a measurement.
// source: NORM_TABLE_SOURCE_MCU or NORM_TABLE_SOURCE_EEPROM.
void set_norm_tablesource(ASAMeasurer& m, std::uint32_t source);

// 53 02 / 47 02: reset one status bit each; the status word.
void reset_measurement_ready_flag(ASAMeasurer& m);
void reset_generator_button_flag(ASAMeasurer& m);
void reset_measurer_button_flag(ASAMeasurer& m);
std::uint32_t get_status(ASAMeasurer& m);
bool check_measurement_readiness(ASAMeasurer& m);  // bit 0
bool check_gen_button_pressed(ASAMeasurer& m);     // bit 1, gray probe
bool check_rx_button_pressed(ASAMeasurer& m);      // bit 2, blue probe
bool check_measurer_ready(ASAMeasurer& m);         // bit 31

// 53 03: reset the instrument and all its subsystems.
void reset_device(ASAMeasurer& m);

// 53 04 / 47 04: continuous generator (true) or one shot per measurement (false). DATA is
// the flag in the high 16 bits and its value in the low 16 bits.
void set_generator_operating_mode(ASAMeasurer& m, bool mode);
std::uint32_t get_generator_operating_mode(ASAMeasurer& m);

// 11: probe signal frequency, Hz (u32).
void set_probe_signal_frequency(ASAMeasurer& m, Number frequency);
std::uint32_t get_probe_signal_frequency(ASAMeasurer& m);
// 12: probe signal amplitude, volts, sent in tenths (u32).
void set_probe_signal_voltage(ASAMeasurer& m, Number voltage);
double get_probe_signal_voltage(ASAMeasurer& m);
// 13 then 14: sense and limiting resistors, ohms (u32); amplifier_mode is never sent.
void set_current_sensor_mode(ASAMeasurer& m, Number current_sense_mode, Number current_limit_mode,
                             Number amplifier_mode = 1);
CurrentSensorMode get_current_sensor_mode(ASAMeasurer& m);
// 15 to 18 (s32).
void set_vga_gain_coefficient(ASAMeasurer& m, Number coefficient);
std::int32_t get_vga_gain_coefficient(ASAMeasurer& m);
void set_generator_offset_compensation(ASAMeasurer& m, Number coefficient_code);
std::int32_t get_generator_offset_compensation(ASAMeasurer& m);
void set_vga_offset_compensation(ASAMeasurer& m, Number coefficient);
std::int32_t get_vga_offset_compensation(ASAMeasurer& m);
void set_current_sensor_offset_compensation(ASAMeasurer& m, Number coefficient);
std::int32_t get_current_sensor_offset_compensation(ASAMeasurer& m);
// 21 to 30: sampling parameters (u32).
void set_discretization_frequency(ASAMeasurer& m, Number frequency);
std::uint32_t get_discretization_frequency(ASAMeasurer& m);
void set_measurement_num_points(ASAMeasurer& m, Number num_points);
std::uint32_t get_measurement_num_points(ASAMeasurer& m);
void set_frame_size(ASAMeasurer& m, Number frame_size);
std::uint32_t get_frame_size(ASAMeasurer& m);
void set_averaging_factor(ASAMeasurer& m, Number averaging_factor);
std::uint32_t get_averaging_factor(ASAMeasurer& m);
void set_strobe_period(ASAMeasurer& m, Number num_points);
std::uint32_t get_strobe_period(ASAMeasurer& m);
void set_strobe_shift(ASAMeasurer& m, Number shift);  // picoseconds
std::uint32_t get_strobe_shift(ASAMeasurer& m);
void set_thinning_factor(ASAMeasurer& m, Number thinning_factor);
std::uint32_t get_thinning_factor(ASAMeasurer& m);
void set_periodic_average_num_periods(ASAMeasurer& m, Number num_periods);
std::uint32_t get_periodic_average_num_periods(ASAMeasurer& m);
void set_delay_before_measurement(ASAMeasurer& m, Number delay);  // microseconds
std::uint32_t get_delay_before_measurement(ASAMeasurer& m);

// 41: raw temperatures (blue probe, gray probe); 51 to 53: identification.
std::pair<int, int> get_probes_temperature(ASAMeasurer& m);
VersionTriple get_hardware_version(ASAMeasurer& m);
std::uint32_t get_serial_number(ASAMeasurer& m);
VersionTriple get_firmware_version(ASAMeasurer& m);

// 60, 61: EEPROM. A word operation sends the address in DATA bytes 0-1 and the value in
// bytes 2-3; address and value must each fit 16 bits (ArgumentFailure otherwise).
void clear_eeprom(ASAMeasurer& m, Number data);
void set_word_to_eeprom(ASAMeasurer& m, std::int64_t address, std::int64_t data);
std::uint16_t get_word_from_eeprom(ASAMeasurer& m, std::int64_t address);
// 83: current sensor offset compensation in the instrument's EEPROM table (s32).
void set_current_sensor_offset_compensation_to_eeprom(ASAMeasurer& m, Number current_sensor_offset);
std::int32_t get_current_sensor_offset_compensation_from_eeprom(ASAMeasurer& m);
// 90, 91: calibration codes (s32).
void set_calibration_voltage(ASAMeasurer& m, Number voltage);
std::int32_t get_calibration_voltage(ASAMeasurer& m);
void set_calibration_current(ASAMeasurer& m, Number current);
std::int32_t get_calibration_current(ASAMeasurer& m);
// F2, F5: debug switches, no accept test.
void debug_point_formula_disable_mode(ASAMeasurer& m, bool debug_mode);
void debug_read_from_memory_mode(ASAMeasurer& m, bool debug_mode);

// A 01: one readout frame of num_points points (0..16383) as codes, or as volts and
// milliamperes with the connection's factors when convert_adc_codes_to_voltages.
IVCurve get_frame(ASAMeasurer& m, std::int64_t frame_number, std::int64_t num_points,
                  bool convert_adc_codes_to_voltages = false);
// Reads whole frames of frame_size points (frame_size >= 1) until num_points are covered,
// so the result may hold up to frame_size - 1 points more; callers keep the first
// num_points. Any failing frame fails the whole readout.
IVCurve get_iv_curve(ASAMeasurer& m, std::int64_t num_points, std::int64_t frame_size,
                     bool convert_adc_codes_to_voltages = true);
// Polls the ready bit every polling_period_s; TimeoutFailure "Measurement was not completed
// in {} s." once the summed pauses (not a clock) exceed timeout_s.
void wait_for_the_measurement(ASAMeasurer& m, double timeout_s = MEASUREMENT_TIMEOUT_S,
                              double polling_period_s = MEASUREMENT_POLLING_PERIOD_S);

// Generic commands for tools and debugging. ID and CRC are bytes or hex text ("53.11",
// "53 11", "5311"); DATA is bytes, hex text, or with format "dec" an integer (or its
// decimal text) encoded u32, or s32 when sign.
using HexField = std::variant<Bytes, std::string>;
using JsonData = std::variant<Bytes, std::string, std::int64_t>;
using JsonValue = std::variant<std::int64_t, std::string>;
inline const HexField DEFAULT_C_FIELD{Bytes(DEFAULT_C.begin(), DEFAULT_C.end())};
// Exchanges the frame and makes the accept test.
void set_json_command(ASAMeasurer& m, const HexField& req_id, const JsonData& req_data,
                      const HexField& req_crc = DEFAULT_C_FIELD, std::string_view format = "hex",
                      bool sign = false);
// Sends DATA 11 22 33 44; returns the reply's DATA as an integer with format "dec" (two's
// complement when sign), else as dotted hex text ("00.00.03.e8").
JsonValue get_json_command(ASAMeasurer& m, const HexField& req_id,
                           const HexField& req_crc = DEFAULT_C_FIELD,
                           std::string_view format = "hex", bool sign = false);

}  // namespace md_measurer_lib
