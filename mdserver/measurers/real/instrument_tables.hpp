// Per-frequency constants of the real measurer and the choice of its sampling factors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "mdserver/common/instrument_modes.hpp"

namespace mdserver {

// The instrument samples at this fixed rate; thinning and averaging only reduce it.
inline constexpr std::int64_t FULL_DESC_FREQ = 100000000;
using FrequencyTable = PerFrequency<std::int64_t>;

// Delay before measurement in microseconds; a frequency outside it cannot be set.
inline constexpr FrequencyTable DELAYS_BEFORE_MEASUREMENT = per_frequency<std::int64_t>({
    1300000,
    1000000,
    900000,
    900000,
    250000,
    100000,
    100000,
    100000,
    65000,
    65000,
    65000,
    30000,
    30000,
    30000,
    30000,
});

// Window of the circular moving average applied to a measured curve.
inline constexpr FrequencyTable AVERAGING_KERNEL_FOR_FREQ = per_frequency<std::int64_t>({
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    3,
    5,
    5,
    3,
    1,
    1,
    1,
    1,
});

// The row for a frequency, compared numerically so that 100000.0 finds 100000.
std::optional<FrequencyValue<std::int64_t>> find_frequency(const FrequencyTable& table,
                                                           double frequency);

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
