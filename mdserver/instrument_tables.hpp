// Per-frequency constants of the real measurer and the choice of its sampling factors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mdserver {

// The instrument samples at this fixed rate; thinning and averaging only reduce it.
inline constexpr std::int64_t FULL_DESC_FREQ = 100000000;
// Length of the curve arrays of a new real measurer.
inline constexpr std::size_t MAX_NUMBER_POINTS = 10000;

// One value per probe frequency (Hz).
struct FrequencyValue {
    std::int64_t frequency;
    std::int64_t value;
};
using FrequencyTable = std::array<FrequencyValue, 15>;

// Delay before measurement in microseconds; a frequency outside it cannot be set.
inline constexpr FrequencyTable DELAYS_BEFORE_MEASUREMENT{{
    {1, 1300000}, {5, 1000000}, {10, 900000}, {50, 900000}, {100, 250000},
    {400, 100000}, {1500, 100000}, {6000, 100000}, {25000, 65000}, {100000, 65000},
    {400000, 65000}, {1500000, 30000}, {3000000, 30000}, {6000000, 30000}, {12000000, 30000},
}};

// Window of the circular moving average applied to a measured curve.
inline constexpr FrequencyTable AVERAGING_KERNEL_FOR_FREQ{{
    {1, 1}, {5, 1}, {10, 1}, {50, 1}, {100, 1},
    {400, 1}, {1500, 1}, {6000, 3}, {25000, 5}, {100000, 5},
    {400000, 3}, {1500000, 1}, {3000000, 1}, {6000000, 1}, {12000000, 1},
}};

// The row for a frequency, compared numerically so that 100000.0 finds 100000.
std::optional<FrequencyValue> find_frequency(const FrequencyTable& table, double frequency);

struct SamplingFactors {
    std::int64_t thinning;
    std::int64_t averaging;
};

// Thinning and averaging that leave at least 100 samples per probe period where the
// sampling rate allows it, giving up thinning before averaging.
SamplingFactors define_factors(std::int64_t frequency);

// Sampling rate after thinning and averaging, cut to a whole number; fails with an
// argument failure when either factor is not positive (an instrument may report 0).
std::int64_t calculate_disc_frequency(std::int64_t thinning, std::int64_t averaging);

}  // namespace mdserver
