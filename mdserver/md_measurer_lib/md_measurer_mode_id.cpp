#include "md_measurer_mode_id.hpp"

#include <fmt/format.h>

#include "failures.hpp"

namespace md_measurer_lib {

namespace {

struct AmplitudeCurrents {
    std::int64_t voltage_mv;
    std::vector<std::int64_t> currents_ua;
};

std::vector<ModeEntry> build_mode_table() {
    static const std::int64_t frequencies_hz[] = {1,     5,      10,     50,      100,     400,     1500,    6000,
                                                  25000, 100000, 400000, 1500000, 3000000, 6000000, 12000000};
    static const AmplitudeCurrents pairs[] = {
        {1000, {500, 1000, 5000, 10000}}, {1500, {5000, 15000}}, {2000, {1000, 2000, 5000, 10000}},
        {2500, {25000}}, {3000, {10000, 15000}}, {4000, {2000, 10000}}, {4500, {15000}},
        {5000, {5000, 25000, 50000}}, {6000, {15000}}, {6700, {10000}}, {7500, {25000, 75000}},
        {10000, {5000, 10000, 25000, 50000, 90000}},
    };
    // The fastest frequencies offer only the first pairs: up to 6.7 V at 3 MHz, 3.0 V at
    // 6 MHz and 2.0 V at 12 MHz.
    auto pairs_offered = [](std::int64_t f) -> std::size_t {
        if (f == 3000000) return 21;
        if (f == 6000000) return 13;
        if (f == 12000000) return 10;
        return 28;
    };
    std::vector<ModeEntry> table;
    for (const auto f : frequencies_hz) {
        std::size_t offered = 0;
        for (const auto& pair : pairs)
            for (const auto current : pair.currents_ua)
                if (offered++ < pairs_offered(f))
                    table.push_back({f, pair.voltage_mv, current, static_cast<int>(table.size())});
    }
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
        for (const auto& e : mode_table()) d.emplace(ModeKey{e.frequency_hz, e.voltage_mv, e.current_ua}, e.mode_id);
        return d;
    }();
    return dict;
}

int get_mode_id(Number freq_hz, Number voltage_v, Number current_ma) {
    const auto f = freq_hz.truncated();
    const auto mv = Number(voltage_v.as_double() * 1000).truncated();
    const auto ua = Number(current_ma.as_double() * 1000).truncated();
    if (f && mv && ua) {
        const auto& dict = mode_id_dict();
        if (const auto it = dict.find({*f, *mv, *ua}); it != dict.end()) return it->second;
    }
    throw LookupFailure(fmt::format("There is no mode ID for params f = {}, V = {}, I = {}", freq_hz.to_string(),
                                    voltage_v.to_string(), current_ma.to_string()));
}

ModeParams get_params_for_mode_id(std::int64_t mode_id) {
    const auto& table = mode_table();
    if (mode_id < 0 || mode_id >= static_cast<std::int64_t>(table.size()))
        throw ArgumentFailure(fmt::format("There is no mode with ID {}", mode_id));
    const auto& e = table[static_cast<std::size_t>(mode_id)];
    return {e.frequency_hz, e.voltage_mv / 1000.0, e.current_ua / 1000.0};
}

}  // namespace md_measurer_lib
