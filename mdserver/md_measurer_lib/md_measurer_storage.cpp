/*
 * Reads and writes the per-mode calibration records and the generator temperature-sensor
 * calibration in EEPROM, one byte per word, through get_word_from_eeprom and set_word_to_eeprom. A
 * record's address comes from the mode ID that get_mode_id finds for the frequency, amplitude and
 * current, so an unknown mode fails before any exchange. Writes validate every value before the
 * first word goes out. Reads join two byte words into one 16-bit field.
 */
#include "md_measurer_storage.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "failures.hpp"
#include "md_measurer_commands.hpp"
#include "md_measurer_mode_id.hpp"

namespace md_measurer_lib {

namespace {

std::uint8_t read_byte_word(ASAMeasurer& m, std::int64_t address) {
    const auto word = get_word_from_eeprom(m, address);
    // Only the low 8 bits of a word are a field byte, so a larger word is refused rather than cut
    // down to 8 bits.
    if (word > 0xFF)
        throw ArgumentFailure(
            fmt::format("EEPROM word {} holds {}, which is not a byte", address, word));
    return static_cast<std::uint8_t>(word);
}

std::int64_t read_field(ASAMeasurer& m, std::int64_t address, bool is_signed) {
    // The high byte comes from the lower address: words 0x9C and 0x40 join to 0x9C40, which reads
    // unsigned as 40000.
    const Bytes bytes{read_byte_word(m, address), read_byte_word(m, address + 1)};
    return convert_bytes_to_int32(bytes, is_signed);
}

// High byte first, two's complement for negative values.
void write_field(ASAMeasurer& m, std::int64_t address, std::int64_t value) {
    // The cast wraps modulo 2^16: -100 becomes 0xFF9C and is written as 0xFF, then 0x9C.
    const auto bits = static_cast<std::uint16_t>(value);
    set_word_to_eeprom(m, address, bits >> 8);
    set_word_to_eeprom(m, address + 1, bits & 0xFF);
}

void check_range(const char* field, std::int64_t value, std::int64_t lo, std::int64_t hi,
                 const char* type) {
    if (value < lo || value > hi)
        throw ArgumentFailure(
            fmt::format("{} should be in range {}: [{}; {}], got {}", field, type, lo, hi, value));
}

// x * 256 truncated, reduced to 16 bits without converting an out-of-range double.
std::int64_t to_fixed_point_word(double value) {
    // Scaling gives 8 fraction bits: 1.5 becomes 384 and -0.5 becomes -128.
    const double scaled = std::trunc(value * 256);
    if (!std::isfinite(scaled))
        throw ArgumentFailure(fmt::format("Cannot store {} in fixed point", value));
    // fmod keeps the sign of scaled, so -128 stays -128 here, and the uint16 cast in write_field
    // turns it into 0xFF80. A scaled 70000 becomes 70000 - 65536 = 4464.
    return static_cast<std::int64_t>(std::fmod(scaled, 65536.0));
}

}  // namespace

std::string to_string(const MDCalibrationCoefficientsSet& coeffs) {
    return fmt::format("gen_offset_compensation = {}, N_ki = {}, N_ku = {}",
                       coeffs.generator_offset_compensation, coeffs.calibration_current,
                       coeffs.calibration_voltage);
}

std::int64_t calibration_record_address(int mode_id) {
    // Records are 8 words apart, starting at 1970: mode 0 starts at 1970, mode 1 at 1978, and mode
    // 379 at 1970 + 8 * 379 = 5002.
    return CALIBRATION_SETTINGS_BASE_ADDRESS + CALIBRATION_SETTINGS_STRUCT_SIZE * mode_id;
}

MDCalibrationCoefficientsSet read_calibration_coefficients(ASAMeasurer& m, Number frequency_hz,
                                                           Number voltage_v, Number current_ma) {
    const auto a = calibration_record_address(get_mode_id(frequency_hz, voltage_v, current_ma));
    MDCalibrationCoefficientsSet coeffs;
    // Offsets +0, +2 and +4 each span two words, so the last two words of the 8-word record are
    // never touched here.
    coeffs.generator_offset_compensation = read_field(m, a + 0, false);
    coeffs.calibration_current = read_field(m, a + 2, true);
    coeffs.calibration_voltage = read_field(m, a + 4, true);
    return coeffs;
}

void write_calibration_coefficients(ASAMeasurer& m, Number frequency_hz, Number voltage_v,
                                    Number current_ma, const MDCalibrationCoefficientsSet& coeffs) {
    const auto a = calibration_record_address(get_mode_id(frequency_hz, voltage_v, current_ma));
    // The ranges are those of the stored 16-bit types, so write_field's wrap never changes an
    // accepted value, only the bit pattern of a negative one.
    check_range("generator_offset_compensation", coeffs.generator_offset_compensation, 0, 65535,
                "uint16");
    check_range("calibration_current", coeffs.calibration_current, -32768, 32767, "int16");
    check_range("calibration_voltage", coeffs.calibration_voltage, -32768, 32767, "int16");
    write_field(m, a + 0, coeffs.generator_offset_compensation);
    write_field(m, a + 2, coeffs.calibration_current);
    write_field(m, a + 4, coeffs.calibration_voltage);
}

std::pair<double, double> read_gen_temp_sensor_calibration_coefficients(ASAMeasurer& m) {
    const auto a = TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS;
    // Dividing by 256 undoes the fixed point: a stored 384 reads back as 1.5.
    const double mult_tg = static_cast<double>(read_field(m, a + 0, true)) / 256;
    const double offset_tg = static_cast<double>(read_field(m, a + 2, true)) / 256;
    return {mult_tg, offset_tg};
}

void write_gen_temp_sensor_calibration_coefficients(ASAMeasurer& m, double mult_tg,
                                                    double offset_tg) {
    const auto a = TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS;
    // Both words are computed before the first write, so a non-finite value fails with nothing
    // written.
    const auto mult_word = to_fixed_point_word(mult_tg);
    const auto offset_word = to_fixed_point_word(offset_tg);
    write_field(m, a + 0, mult_word);
    write_field(m, a + 2, offset_word);
}

}  // namespace md_measurer_lib
