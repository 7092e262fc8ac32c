/*
 * Carries out the two steps of the generator offset search: estimating the zero level of a sampled
 * sine, and moving the offset code towards a level within tolerance. The caller keeps one
 * OffsetSearch across measurements and passes each new zero level to
 * calculate_offset_for_zero_level, which updates offset, step and previous level in place.
 */
#include "offset_search.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mdserver {

namespace {

double mean(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last) {
    return std::accumulate(first, last, 0.0) / static_cast<double>(last - first);
}

int sign(double value) {
    return (value > 0) - (value < 0);
}

// Half of a step, a tie going to the even neighbour.
std::int64_t halve_to_even(std::int64_t step) {
    std::int64_t half = step / 2;
    // A half that is odd with a remainder is bumped up: 7 gives 4, while 5 gives 2, and 1 gives 0,
    // which the caller raises to 1.
    if (step % 2 != 0 && half % 2 != 0) ++half;
    return half;
}

}  // namespace

double calculate_zero_level_for_sin(const std::vector<double>& values) {
    const double m0 = mean(values.begin(), values.end());
    std::optional<std::size_t> start;
    std::optional<std::size_t> end;
    int crossings = 0;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        // A value equal to the mean also counts as a crossing.
        if ((values[i] - m0) * (values[i + 1] - m0) > 0) continue;
        ++crossings;
        if (crossings == 1)
            start = i;
        else if (crossings % 2 == 1)
            end = i;
    }
    if (!end) return m0;
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(*start);
    return mean(first, values.begin() + static_cast<std::ptrdiff_t>(*end) + 1);
}

bool calculate_offset_for_zero_level(OffsetSearch& search, double zero_level) {
    // On the first call the previous level equals the current one, so the step is not halved.
    const double previous = search.previous_zero_level.value_or(zero_level);
    if (std::abs(zero_level) <= ZERO_LEVEL_TOLERANCE) {
        search.previous_zero_level = zero_level;
        return true;
    }
    if (sign(zero_level) != sign(previous))
        search.step = std::max<std::int64_t>(halve_to_even(search.step), 1);
    // The zero level rises with the code, so a positive level asks for a lower code.
    const auto moved = zero_level > 0 ? search.offset - search.step : search.offset + search.step;
    search.offset = std::clamp(moved, GENERATOR_OFFSET_MIN, GENERATOR_OFFSET_MAX);
    search.previous_zero_level = zero_level;
    return false;
}

}  // namespace mdserver
