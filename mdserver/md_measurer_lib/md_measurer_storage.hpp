// Calibration records in the instrument's EEPROM: one record per measurement mode, and the
// calibration of the generator probe's temperature sensor.
//
// Every EEPROM word used here holds one byte in its low 8 bits; a 16-bit field takes two
// consecutive words, high byte at the lower address. Every word is one frame exchange.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "md_measurer_aux.hpp"

namespace md_measurer_lib {

class ASAMeasurer;

inline constexpr std::int64_t CALIBRATION_SETTINGS_BASE_ADDRESS = 1970;
inline constexpr std::int64_t CALIBRATION_SETTINGS_STRUCT_SIZE = 8;  // words; the last two reserved
inline constexpr std::int64_t TEMP_SENSOR_CALIBRATION_COEFFICIENTS_BASE_ADDRESS = 8100;
inline constexpr std::int64_t TEMP_SENSOR_CALIBRATION_COEFFICIENTS_STRUCT_SIZE = 4;  // words

// The calibration values of one mode; each is what the register beside it takes in that mode.
struct MDCalibrationCoefficientsSet {
    std::int64_t generator_offset_compensation = 0;  // register 16; stored uint16
    std::int64_t calibration_current = 0;            // register 91; stored int16
    std::int64_t calibration_voltage = 0;            // register 90; stored int16
    bool operator==(const MDCalibrationCoefficientsSet&) const = default;
};

// "gen_offset_compensation = {}, N_ki = {}, N_ku = {}" (offset, current, voltage).
std::string to_string(const MDCalibrationCoefficientsSet& coeffs);

// First word of the record of a mode.
std::int64_t calibration_record_address(int mode_id);

// Reads words A+0..A+5 of the mode's record in address order. LookupFailure for an unknown
// mode; ArgumentFailure for a word that is not a byte.
MDCalibrationCoefficientsSet read_calibration_coefficients(ASAMeasurer& m, Number frequency_hz,
                                                           Number voltage_v, Number current_ma);
// Tests all three fields first (ArgumentFailure, nothing written), then writes A+0..A+5 in
// address order, each with the instrument's echo test. A failure stops the writing; words
// already written stay written.
void write_calibration_coefficients(ASAMeasurer& m, Number frequency_hz, Number voltage_v,
                                    Number current_ma, const MDCalibrationCoefficientsSet& coeffs);

// (mult_tg, offset_tg): signed 16-bit fixed point with 8 fraction bits at 8100..8103. The
// calibrated gray probe temperature is mult_tg * raw + offset_tg.
std::pair<double, double> read_gen_temp_sensor_calibration_coefficients(ASAMeasurer& m);
// Stores each value x 256, truncated, in its low 16 bits (no range test).
void write_gen_temp_sensor_calibration_coefficients(ASAMeasurer& m, double mult_tg,
                                                    double offset_tg);

}  // namespace md_measurer_lib
