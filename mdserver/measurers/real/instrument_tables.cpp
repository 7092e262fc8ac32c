/*
 * Looks up frequency table rows and picks sampling factors. The factors are halved until at least
 * 100 samples fit in one probe period, and the sampling rate is derived from them.
 */
#include "instrument_tables.hpp"

#include <algorithm>

#include "mdserver/md_measurer_lib/failures.hpp"

namespace mdserver {

namespace {

// Samples per probe period at these factors, rounded down.
std::int64_t points_per_period(std::int64_t frequency, std::int64_t thinning,
                               std::int64_t averaging) {
    return FULL_DESC_FREQ / (frequency * thinning * averaging);
}

constexpr std::int64_t MIN_POINTS_PER_PERIOD = 100;

}  // namespace

std::optional<FrequencyValue<std::int64_t>> find_frequency(const FrequencyTable& table,
                                                           double frequency) {
    // The integer table frequency is converted to double and compared exactly, so a non-integral
    // request never matches and yields nullopt.
    const auto row = std::find_if(table.begin(), table.end(),
                                  [frequency](const FrequencyValue<std::int64_t>& entry) {
                                      return static_cast<double>(entry.frequency) == frequency;
                                  });
    if (row == table.end()) return std::nullopt;
    return *row;
}

SamplingFactors define_factors(std::int64_t frequency) {
    // Thinning is reduced first and averaging only after it. Each loop halves with integer
    // division and stops at 100 points. Thinning runs 64000, 32000, ..., 125, 62, 31, ..., 3, then
    // clamps to 1 below 2.
    SamplingFactors factors{64000, 8160};
    while (points_per_period(frequency, factors.thinning, factors.averaging) <
           MIN_POINTS_PER_PERIOD) {
        factors.thinning /= 2;
        if (factors.thinning < 2) {
            factors.thinning = 1;
            break;
        }
    }
    while (points_per_period(frequency, factors.thinning, factors.averaging) <
           MIN_POINTS_PER_PERIOD) {
        factors.averaging /= 2;
        if (factors.averaging < 2) {
            factors.averaging = 1;
            break;
        }
    }
    return factors;
}

std::int64_t calculate_disc_frequency(std::int64_t thinning, std::int64_t averaging) {
    // A zero or negative factor is rejected before the division, and the message names both
    // values.
    if (thinning <= 0 || averaging <= 0)
        throw md_measurer_lib::ArgumentFailure(
            "Thinning and averaging factors should be positive, got " + std::to_string(thinning) +
            " and " + std::to_string(averaging));
    return FULL_DESC_FREQ / (thinning * averaging);
}

}  // namespace mdserver
