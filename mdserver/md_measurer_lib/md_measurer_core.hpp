// The connection to the instrument: one open serial port and the 8-byte frame exchange on
// which every command rests.
//
// Request frame: ID (2 bytes: kind letter, register), DATA (4), CRC (2; always 55 66, never
// checked). Reply: the same three fields and, when its byte 0 is 0x41, a payload whose size
// is the low 16 bits of the reply's DATA. Framing rests on the fixed size alone.
//
// Not thread-safe: exchanges on one connection must never overlap; the caller serialises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "md_measurer_aux.hpp"
#include "md_measurer_commands.hpp"
#include "md_measurer_storage.hpp"

namespace md_measurer_lib {

inline constexpr int BAUDRATE = 921600;
inline constexpr double MAX_RESPONSE_TIME_S = 5.0;    // read and write time-out
inline constexpr double MAX_BYTE_DELAY_TIME_S = 0.1;  // longest gap between two received bytes

// Factors from the readout codes to volts and milliamperes.
inline constexpr double K_VOLTAGES = 0.001;
inline constexpr double K_CURRENTS = 0.01;

// The four fields of a reply; payload empty unless the reply was a readout.
class SerialLink;
class CommandLog;

struct Reply {
    Bytes id;
    Bytes data;
    Bytes crc;
    Bytes payload;
};

class ASAMeasurer {
public:
    // Opens the port (8N1, no flow control); PortFailure if it cannot be opened. The command
    // log file is left alone until the log is switched on. Tests pass short time-outs.
    explicit ASAMeasurer(std::string port, int baudrate = BAUDRATE,
                         double max_response_time = MAX_RESPONSE_TIME_S,
                         double max_byte_delay_time = MAX_BYTE_DELAY_TIME_S);
    // Closes the port.
    ~ASAMeasurer();
    ASAMeasurer(const ASAMeasurer&) = delete;
    ASAMeasurer& operator=(const ASAMeasurer&) = delete;

    // One exchange: checks the fields (ArgumentFailure, nothing sent), discards stale input,
    // writes the frame, reads the reply and its payload, checks the reply ID. RuntimeFailure
    // for no reply, a short reply or payload and a wrong ID; PortFailure from the port.
    // The object stays usable after any failure.
    Reply send_command(ByteView req_id, ByteView req_data, ByteView req_crc);

    // ArgumentFailure "Incorrect {} field size. Got {}, should be {}" unless data has n_bytes.
    static void check_field(ByteView data, std::size_t n_bytes, std::string_view field_name);

    const std::string& port() const { return port_; }
    int baudrate() const { return baudrate_; }
    double max_response_time() const { return max_response_time_; }
    double max_byte_delay_time() const { return max_byte_delay_time_; }
    double k_voltages() const { return k_voltages_; }
    double k_currents() const { return k_currents_; }
    // The command log: off after construction. Switching it on opens "commands.log" for
    // appending (once); a file that cannot be opened is reported in the server's log and the
    // log stays off, the connection working on without it.
    bool log_enabled() const { return log_enabled_; }
    void set_log_enabled(bool enabled);

    // The command set and the EEPROM storage, as the free operations of the same names.
    void launch_measurement(bool norm_measurement = false);
    void launch_calibration();
    void set_norm_tablesource(std::uint32_t source);
    void reset_measurement_ready_flag();
    void reset_generator_button_flag();
    void reset_measurer_button_flag();
    std::uint32_t get_status();
    bool check_measurement_readiness();
    bool check_gen_button_pressed();
    bool check_rx_button_pressed();
    bool check_measurer_ready();
    void reset_device();
    void set_generator_operating_mode(bool mode);
    std::uint32_t get_generator_operating_mode();
    void set_probe_signal_frequency(Number frequency);
    std::uint32_t get_probe_signal_frequency();
    void set_probe_signal_voltage(Number voltage);
    double get_probe_signal_voltage();
    void set_current_sensor_mode(Number current_sense_mode, Number current_limit_mode,
                                 Number amplifier_mode = 1);
    CurrentSensorMode get_current_sensor_mode();
    void set_vga_gain_coefficient(Number coefficient);
    std::int32_t get_vga_gain_coefficient();
    void set_generator_offset_compensation(Number coefficient_code);
    std::int32_t get_generator_offset_compensation();
    void set_vga_offset_compensation(Number coefficient);
    std::int32_t get_vga_offset_compensation();
    void set_current_sensor_offset_compensation(Number coefficient);
    std::int32_t get_current_sensor_offset_compensation();
    void set_discretization_frequency(Number frequency);
    std::uint32_t get_discretization_frequency();
    void set_measurement_num_points(Number num_points);
    std::uint32_t get_measurement_num_points();
    void set_frame_size(Number frame_size);
    std::uint32_t get_frame_size();
    void set_averaging_factor(Number averaging_factor);
    std::uint32_t get_averaging_factor();
    void set_strobe_period(Number num_points);
    std::uint32_t get_strobe_period();
    void set_strobe_shift(Number shift);
    std::uint32_t get_strobe_shift();
    void set_thinning_factor(Number thinning_factor);
    std::uint32_t get_thinning_factor();
    void set_periodic_average_num_periods(Number num_periods);
    std::uint32_t get_periodic_average_num_periods();
    void set_delay_before_measurement(Number delay);
    std::uint32_t get_delay_before_measurement();
    std::pair<int, int> get_probes_temperature();
    VersionTriple get_hardware_version();
    std::uint32_t get_serial_number();
    VersionTriple get_firmware_version();
    void clear_eeprom(Number data);
    void set_word_to_eeprom(std::int64_t address, std::int64_t data);
    std::uint16_t get_word_from_eeprom(std::int64_t address);
    void set_current_sensor_offset_compensation_to_eeprom(Number current_sensor_offset);
    std::int32_t get_current_sensor_offset_compensation_from_eeprom();
    void set_calibration_voltage(Number voltage);
    std::int32_t get_calibration_voltage();
    void set_calibration_current(Number current);
    std::int32_t get_calibration_current();
    void debug_point_formula_disable_mode(bool debug_mode);
    void debug_read_from_memory_mode(bool debug_mode);
    IVCurve get_iv_curve(std::int64_t num_points, std::int64_t frame_size,
                         bool convert_adc_codes_to_voltages = true);
    void wait_for_the_measurement(double timeout_s = MEASUREMENT_TIMEOUT_S,
                                  double polling_period_s = MEASUREMENT_POLLING_PERIOD_S);
    void set_json_command(const HexField& req_id, const JsonData& req_data,
                          const HexField& req_crc = DEFAULT_C_FIELD,
                          std::string_view format = "hex", bool sign = false);
    JsonValue get_json_command(const HexField& req_id, const HexField& req_crc = DEFAULT_C_FIELD,
                               std::string_view format = "hex", bool sign = false);
    MDCalibrationCoefficientsSet read_calibration_coefficients(Number frequency_hz,
                                                               Number voltage_v, Number current_ma);
    void write_calibration_coefficients(Number frequency_hz, Number voltage_v, Number current_ma,
                                        const MDCalibrationCoefficientsSet& coeffs);
    std::pair<double, double> read_gen_temp_sensor_calibration_coefficients();
    void write_gen_temp_sensor_calibration_coefficients(double mult_tg, double offset_tg);

private:
    std::string port_;
    int baudrate_;
    double max_response_time_;
    double max_byte_delay_time_;
    std::unique_ptr<SerialLink> serial_;
    bool log_enabled_ = false;
    std::unique_ptr<CommandLog> log_;
    double k_voltages_ = K_VOLTAGES;
    double k_currents_ = K_CURRENTS;
};

}  // namespace md_measurer_lib
