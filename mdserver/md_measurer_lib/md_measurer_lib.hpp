// The instrument protocol library: the only code that talks to the instrument.
//
//   ASAMeasurer                     the connection and its frame exchange; every register
//                                   operation and the EEPROM storage as members
//   MDCalibrationCoefficientsSet    the calibration record of one measurement mode
//   get_mode_id, mode_table         the 380 measurement modes
//   extract_points_from_array, ...  the pure data conversions
//   Failure and its five kinds      RuntimeFailure (device communication), ArgumentFailure,
//                                   LookupFailure, TimeoutFailure, PortFailure
#pragma once

#include "failures.hpp"
#include "md_measurer_aux.hpp"
#include "md_measurer_commands.hpp"
#include "md_measurer_core.hpp"
#include "md_measurer_mode_id.hpp"
#include "md_measurer_storage.hpp"

namespace md_measurer_lib {

inline constexpr const char* VERSION = "0.2.9";

}  // namespace md_measurer_lib
