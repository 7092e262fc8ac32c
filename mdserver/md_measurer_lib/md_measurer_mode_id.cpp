/*
 * Builds the measurement-mode table once from the shared instrument mode list and indexes it by an
 * integer (Hz, mV, uA) key, so lookups compare exact integers rather than doubles. mode_table and
 * mode_id_dict are function-local statics built on first use, and the dictionary is built from the
 * table, so both agree on every ID. get_mode_id maps parameters to an ID through the dictionary,
 * and get_params_for_mode_id maps an ID back by indexing the table.
 */
#include "md_measurer_mode_id.hpp"

#include <cmath>

#include <fmt/format.h>

#include "mdserver/common/instrument_modes.hpp"

#include "failures.hpp"

namespace md_measurer_lib {

namespace {

// Millivolts and microamperes keep the lookup key exact.
std::vector<ModeEntry> build_mode_table() {
    std::vector<ModeEntry> table;
    for (const auto& mode : mdserver::instrument_modes())
        table.push_back({mode.frequency, std::llround(mode.voltage * 1000),
                         std::llround(mode.current * 1000), static_cast<int>(table.size())});
    return table;
}

}  // namespace

const std::vector<ModeEntry>& mode_table() {
    static const std::vector<ModeEntry> table = build_mode_table();
    return table;
}

const std::map<ModeKey, int>& mode_id_dict() {
    static const std::map<ModeKey, int> dict = [] {
        std::map<ModeKey, int> d;
        for (const auto& e : mode_table())
            d.emplace(ModeKey{e.frequency_hz, e.voltage_mv, e.current_ua}, e.mode_id);
        return d;
    }();
    return dict;
}

int get_mode_id(Number freq_hz, Number voltage_v, Number current_ma) {
    const auto f = freq_hz.truncated();
    // The query side truncates while the table side rounds: 0.2999 V gives 299.9, truncated to
    // 299, and misses a 300 mV key.
    const auto mv = Number(voltage_v.as_double() * 1000).truncated();
    const auto ua = Number(current_ma.as_double() * 1000).truncated();
    // If any of the three truncations yields no value, or the key is absent, control falls through
    // to the LookupFailure.
    if (f && mv && ua) {
        const auto& dict = mode_id_dict();
        if (const auto it = dict.find({*f, *mv, *ua}); it != dict.end()) return it->second;
    }
    throw LookupFailure(fmt::format("There is no mode ID for params f = {}, V = {}, I = {}",
                                    freq_hz.to_string(), voltage_v.to_string(),
                                    current_ma.to_string()));
}

ModeParams get_params_for_mode_id(std::int64_t mode_id) {
    const auto& table = mode_table();
    if (mode_id < 0 || mode_id >= static_cast<std::int64_t>(table.size()))
        throw ArgumentFailure(fmt::format("There is no mode with ID {}", mode_id));
    const auto& e = table[static_cast<std::size_t>(mode_id)];
    // Dividing by 1000 turns 300 mV back into 0.3 V and 100 uA into 0.1 mA.
    return {e.frequency_hz, e.voltage_mv / 1000.0, e.current_ua / 1000.0};
}

}  // namespace md_measurer_lib
