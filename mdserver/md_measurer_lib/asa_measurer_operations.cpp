// The members of ASAMeasurer that offer the command set and the EEPROM storage: each hands
// the connection to the free operation of the same name.
#include "md_measurer_core.hpp"

namespace md_measurer_lib {

// Writes REG_CONTROL with the start flag, adding the memory normalization-table flag when
// norm_measurement is true; the reply is not echo-checked.
void ASAMeasurer::launch_measurement(bool norm_measurement) {
    md_measurer_lib::launch_measurement(*this, norm_measurement);
}
// A single REG_CONTROL write carries both the calibration flag and the start flag, so no separate
// launch_measurement call is needed.
void ASAMeasurer::launch_calibration() {
    md_measurer_lib::launch_calibration(*this);
}
// Only NORM_TABLE_SOURCE_MCU and NORM_TABLE_SOURCE_EEPROM are accepted; any other source is an
// ArgumentFailure before anything is sent.
void ASAMeasurer::set_norm_tablesource(std::uint32_t source) {
    md_measurer_lib::set_norm_tablesource(*this, source);
}
// Each reset_*_flag member writes one flag to REG_STATUS without comparing the reply.
void ASAMeasurer::reset_measurement_ready_flag() {
    md_measurer_lib::reset_measurement_ready_flag(*this);
}
void ASAMeasurer::reset_generator_button_flag() {
    md_measurer_lib::reset_generator_button_flag(*this);
}
void ASAMeasurer::reset_measurer_button_flag() {
    md_measurer_lib::reset_measurer_button_flag(*this);
}
// Returns the whole REG_STATUS word, unsigned; each check_* member below repeats this read and
// tests one bit.
std::uint32_t ASAMeasurer::get_status() {
    return md_measurer_lib::get_status(*this);
}
// Every call is a fresh exchange with the instrument; no result is cached.
bool ASAMeasurer::check_measurement_readiness() {
    return md_measurer_lib::check_measurement_readiness(*this);
}
bool ASAMeasurer::check_gen_button_pressed() {
    return md_measurer_lib::check_gen_button_pressed(*this);
}
bool ASAMeasurer::check_rx_button_pressed() {
    return md_measurer_lib::check_rx_button_pressed(*this);
}
bool ASAMeasurer::check_measurer_ready() {
    return md_measurer_lib::check_measurer_ready(*this);
}
// Writes the reset flag to REG_RESET with no echo check.
void ASAMeasurer::reset_device() {
    md_measurer_lib::reset_device(*this);
}
// The written word carries the continuous-generator flag in its upper 16 bits and 1 or 0 in its
// lower 16 bits.
void ASAMeasurer::set_generator_operating_mode(bool mode) {
    md_measurer_lib::set_generator_operating_mode(*this, mode);
}
std::uint32_t ASAMeasurer::get_generator_operating_mode() {
    return md_measurer_lib::get_generator_operating_mode(*this);
}
// The frequency is truncated toward zero and must fit uint32; if the instrument's echo differs,
// RuntimeFailure is raised.
void ASAMeasurer::set_probe_signal_frequency(Number frequency) {
    md_measurer_lib::set_probe_signal_frequency(*this, frequency);
}
std::uint32_t ASAMeasurer::get_probe_signal_frequency() {
    return md_measurer_lib::get_probe_signal_frequency(*this);
}
// Sent in tenths of a volt: 2.5 becomes 25. A negative voltage falls outside uint32 and is an
// ArgumentFailure.
void ASAMeasurer::set_probe_signal_voltage(Number voltage) {
    md_measurer_lib::set_probe_signal_voltage(*this, voltage);
}
// The register divided by 10, so 25 reads back as 2.5.
double ASAMeasurer::get_probe_signal_voltage() {
    return md_measurer_lib::get_probe_signal_voltage(*this);
}
// Two echo-checked writes, sense then limit; amplifier_mode is accepted but never sent.
void ASAMeasurer::set_current_sensor_mode(Number current_sense_mode, Number current_limit_mode,
                                          Number amplifier_mode) {
    md_measurer_lib::set_current_sensor_mode(*this, current_sense_mode, current_limit_mode,
                                             amplifier_mode);
}
// The amplifier field is always 1, since no register holds it.
CurrentSensorMode ASAMeasurer::get_current_sensor_mode() {
    return md_measurer_lib::get_current_sensor_mode(*this);
}
// This and the three offset-compensation setters encode signed int32, so negative codes are
// allowed.
void ASAMeasurer::set_vga_gain_coefficient(Number coefficient) {
    md_measurer_lib::set_vga_gain_coefficient(*this, coefficient);
}
std::int32_t ASAMeasurer::get_vga_gain_coefficient() {
    return md_measurer_lib::get_vga_gain_coefficient(*this);
}
void ASAMeasurer::set_generator_offset_compensation(Number coefficient_code) {
    md_measurer_lib::set_generator_offset_compensation(*this, coefficient_code);
}
std::int32_t ASAMeasurer::get_generator_offset_compensation() {
    return md_measurer_lib::get_generator_offset_compensation(*this);
}
void ASAMeasurer::set_vga_offset_compensation(Number coefficient) {
    md_measurer_lib::set_vga_offset_compensation(*this, coefficient);
}
std::int32_t ASAMeasurer::get_vga_offset_compensation() {
    return md_measurer_lib::get_vga_offset_compensation(*this);
}
void ASAMeasurer::set_current_sensor_offset_compensation(Number coefficient) {
    md_measurer_lib::set_current_sensor_offset_compensation(*this, coefficient);
}
std::int32_t ASAMeasurer::get_current_sensor_offset_compensation() {
    return md_measurer_lib::get_current_sensor_offset_compensation(*this);
}
void ASAMeasurer::set_discretization_frequency(Number frequency) {
    md_measurer_lib::set_discretization_frequency(*this, frequency);
}
std::uint32_t ASAMeasurer::get_discretization_frequency() {
    return md_measurer_lib::get_discretization_frequency(*this);
}
// Each setter from here to set_delay_before_measurement writes one unsigned 32-bit register with
// the echo check, and each getter reads it back unsigned.
void ASAMeasurer::set_measurement_num_points(Number num_points) {
    md_measurer_lib::set_measurement_num_points(*this, num_points);
}
std::uint32_t ASAMeasurer::get_measurement_num_points() {
    return md_measurer_lib::get_measurement_num_points(*this);
}
void ASAMeasurer::set_frame_size(Number frame_size) {
    md_measurer_lib::set_frame_size(*this, frame_size);
}
std::uint32_t ASAMeasurer::get_frame_size() {
    return md_measurer_lib::get_frame_size(*this);
}
void ASAMeasurer::set_averaging_factor(Number averaging_factor) {
    md_measurer_lib::set_averaging_factor(*this, averaging_factor);
}
std::uint32_t ASAMeasurer::get_averaging_factor() {
    return md_measurer_lib::get_averaging_factor(*this);
}
void ASAMeasurer::set_strobe_period(Number num_points) {
    md_measurer_lib::set_strobe_period(*this, num_points);
}
std::uint32_t ASAMeasurer::get_strobe_period() {
    return md_measurer_lib::get_strobe_period(*this);
}
void ASAMeasurer::set_strobe_shift(Number shift) {
    md_measurer_lib::set_strobe_shift(*this, shift);
}
std::uint32_t ASAMeasurer::get_strobe_shift() {
    return md_measurer_lib::get_strobe_shift(*this);
}
void ASAMeasurer::set_thinning_factor(Number thinning_factor) {
    md_measurer_lib::set_thinning_factor(*this, thinning_factor);
}
std::uint32_t ASAMeasurer::get_thinning_factor() {
    return md_measurer_lib::get_thinning_factor(*this);
}
void ASAMeasurer::set_periodic_average_num_periods(Number num_periods) {
    md_measurer_lib::set_periodic_average_num_periods(*this, num_periods);
}
std::uint32_t ASAMeasurer::get_periodic_average_num_periods() {
    return md_measurer_lib::get_periodic_average_num_periods(*this);
}
void ASAMeasurer::set_delay_before_measurement(Number delay) {
    md_measurer_lib::set_delay_before_measurement(*this, delay);
}
std::uint32_t ASAMeasurer::get_delay_before_measurement() {
    return md_measurer_lib::get_delay_before_measurement(*this);
}
// The first and last two reply bytes, each read as an unsigned big-endian number.
std::pair<int, int> ASAMeasurer::get_probes_temperature() {
    return md_measurer_lib::get_probes_temperature(*this);
}
// Built from bytes 1 to 3 of the reply DATA, as is the firmware version.
VersionTriple ASAMeasurer::get_hardware_version() {
    return md_measurer_lib::get_hardware_version(*this);
}
// REG_SERIAL_NUMBER read as an unsigned 32-bit value.
std::uint32_t ASAMeasurer::get_serial_number() {
    return md_measurer_lib::get_serial_number(*this);
}
VersionTriple ASAMeasurer::get_firmware_version() {
    return md_measurer_lib::get_firmware_version(*this);
}
// data is written to REG_CLEAR_EEPROM as an unsigned 32-bit value with the echo check.
void ASAMeasurer::clear_eeprom(Number data) {
    md_measurer_lib::clear_eeprom(*this, data);
}
// Address and value must each be 0..65535, else ArgumentFailure; address 3 and value 0x1234 are
// sent as 00 03 12 34.
void ASAMeasurer::set_word_to_eeprom(std::int64_t address, std::int64_t data) {
    md_measurer_lib::set_word_to_eeprom(*this, address, data);
}
// Sends the address with a zero value and keeps the low 16 bits of the reply.
std::uint16_t ASAMeasurer::get_word_from_eeprom(std::int64_t address) {
    return md_measurer_lib::get_word_from_eeprom(*this, address);
}
// A signed write to a register separate from the one set_current_sensor_offset_compensation uses.
void ASAMeasurer::set_current_sensor_offset_compensation_to_eeprom(Number current_sensor_offset) {
    md_measurer_lib::set_current_sensor_offset_compensation_to_eeprom(*this, current_sensor_offset);
}
std::int32_t ASAMeasurer::get_current_sensor_offset_compensation_from_eeprom() {
    return md_measurer_lib::get_current_sensor_offset_compensation_from_eeprom(*this);
}
// The calibration voltage and current are written and read as signed int32 with no scaling, unlike
// the probe voltage.
void ASAMeasurer::set_calibration_voltage(Number voltage) {
    md_measurer_lib::set_calibration_voltage(*this, voltage);
}
std::int32_t ASAMeasurer::get_calibration_voltage() {
    return md_measurer_lib::get_calibration_voltage(*this);
}
void ASAMeasurer::set_calibration_current(Number current) {
    md_measurer_lib::set_calibration_current(*this, current);
}
std::int32_t ASAMeasurer::get_calibration_current() {
    return md_measurer_lib::get_calibration_current(*this);
}
// Both debug modes write 1 or 0 to their own register with no echo check.
void ASAMeasurer::debug_point_formula_disable_mode(bool debug_mode) {
    md_measurer_lib::debug_point_formula_disable_mode(*this, debug_mode);
}
void ASAMeasurer::debug_read_from_memory_mode(bool debug_mode) {
    md_measurer_lib::debug_read_from_memory_mode(*this, debug_mode);
}
IVCurve ASAMeasurer::get_iv_curve(std::int64_t num_points, std::int64_t frame_size,
                                  bool convert_adc_codes_to_voltages) {
    return md_measurer_lib::get_iv_curve(*this, num_points, frame_size,
                                         convert_adc_codes_to_voltages);
}
// The timeout and polling period are passed on unchanged; the free function does the waiting.
void ASAMeasurer::wait_for_the_measurement(double timeout_s, double polling_period_s) {
    md_measurer_lib::wait_for_the_measurement(*this, timeout_s, polling_period_s);
}
void ASAMeasurer::set_json_command(const HexField& req_id, const JsonData& req_data,
                                   const HexField& req_crc, std::string_view format, bool sign) {
    md_measurer_lib::set_json_command(*this, req_id, req_data, req_crc, format, sign);
}
JsonValue ASAMeasurer::get_json_command(const HexField& req_id, const HexField& req_crc,
                                        std::string_view format, bool sign) {
    return md_measurer_lib::get_json_command(*this, req_id, req_crc, format, sign);
}
// Frequency, voltage and current are Number, so integers and reals are both accepted and passed on
// as given.
MDCalibrationCoefficientsSet ASAMeasurer::read_calibration_coefficients(Number frequency_hz,
                                                                        Number voltage_v,
                                                                        Number current_ma) {
    return md_measurer_lib::read_calibration_coefficients(*this, frequency_hz, voltage_v,
                                                          current_ma);
}
void ASAMeasurer::write_calibration_coefficients(Number frequency_hz, Number voltage_v,
                                                 Number current_ma,
                                                 const MDCalibrationCoefficientsSet& coeffs) {
    md_measurer_lib::write_calibration_coefficients(*this, frequency_hz, voltage_v, current_ma,
                                                    coeffs);
}
std::pair<double, double> ASAMeasurer::read_gen_temp_sensor_calibration_coefficients() {
    return md_measurer_lib::read_gen_temp_sensor_calibration_coefficients(*this);
}
void ASAMeasurer::write_gen_temp_sensor_calibration_coefficients(double mult_tg, double offset_tg) {
    md_measurer_lib::write_gen_temp_sensor_calibration_coefficients(*this, mult_tg, offset_tg);
}

}  // namespace md_measurer_lib
