// The rules of the generator offset search: the zero level of a sampled sine and the
// update of the offset code from one measurement to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mdserver {

inline constexpr std::int64_t GENERATOR_OFFSET_MIN = 0;
inline constexpr std::int64_t GENERATOR_OFFSET_MAX = 65535;
inline constexpr std::int64_t GENERATOR_OFFSET_FIRST = 32767;  // the midpoint, rounded down
inline constexpr std::int64_t GENERATOR_OFFSET_FIRST_STEP = 4000;
inline constexpr double ZERO_LEVEL_TOLERANCE = 0.01;  // volts
inline constexpr int OFFSET_SEARCH_MAX_MEASUREMENTS = 50;

// Mean of the values over whole periods: from the first crossing of the mean to the last
// odd-numbered crossing after it (the third, fifth, ...); the mean of all values when the
// signal crosses fewer than three times.
double calculate_zero_level_for_sin(const std::vector<double>& values);

// Where the search stands between two measurements.
struct OffsetSearch {
    std::int64_t offset = GENERATOR_OFFSET_FIRST;
    std::int64_t step = GENERATOR_OFFSET_FIRST_STEP;
    std::optional<double> previous_zero_level;
};

// Takes the zero level measured at search.offset. Returns true when it is within the
// tolerance, the offset then staying as it is. Otherwise the step is halved (halves to the
// even neighbour, at least 1) whenever the level changed sign, and the offset moves by the
// step against the level's sign, held within 0 .. 65535.
bool calculate_offset_for_zero_level(OffsetSearch& search, double zero_level);

}  // namespace mdserver
