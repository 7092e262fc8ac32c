// The table of the instrument's 380 measurement modes: a mode is a probe-signal frequency,
// an amplitude and a current range, numbered 0 to 379 in the order of the table.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "md_measurer_aux.hpp"

namespace md_measurer_lib {

inline constexpr int MODES_COUNT = 380;

// One mode as the instrument numbers it; millivolts and microamperes keep the key exact.
struct ModeEntry {
    std::int64_t frequency_hz = 0;
    std::int64_t voltage_mv = 0;
    std::int64_t current_ua = 0;
    int mode_id = 0;
};

// The same mode in the units the rest of the system uses.
struct ModeParams {
    std::int64_t frequency_hz = 0;
    double voltage_v = 0.0;
    double current_ma = 0.0;
    bool operator==(const ModeParams&) const = default;
};

using ModeKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // Hz, mV, uA

// Every mode in ID order: frequency ascending, then the amplitude and current pairs.
const std::vector<ModeEntry>& mode_table();
// Key (Hz, mV, uA) to mode ID.
const std::map<ModeKey, int>& mode_id_dict();

// Exact lookup of (frequency truncated, volts x 1000 truncated, milliamperes x 1000
// truncated); LookupFailure "There is no mode ID for params f = {}, V = {}, I = {}" with
// the arguments as passed.
int get_mode_id(Number freq_hz, Number voltage_v, Number current_ma);
// ArgumentFailure "There is no mode with ID {}" outside 0..379.
ModeParams get_params_for_mode_id(std::int64_t mode_id);

}  // namespace md_measurer_lib
