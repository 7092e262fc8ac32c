// Processing of a measured IV-curve: phase sorting of coarse periods, circular smoothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mdserver {

// Reorders m samples taken at sampling_rate by their instant modulo the probe period
// 1/frequency, so that several coarse periods become one finely sampled period. Ties keep
// their order.
std::vector<double> translate_points_by_sort(const std::vector<double>& samples,
                                             std::int64_t sampling_rate, std::int64_t frequency);

// Rebuilds one period from m coarse samples: the values at positions m .. 2m - 1 are
// phase-sorted and written over positions 0 .. m - 1; the rest stays. A sequence shorter
// than 2m (an empty readout) is left as it is.
void place_phase_sorted_period(std::vector<double>& values, std::size_t m,
                               std::int64_t sampling_rate, std::int64_t frequency);

// Mean over kernel_size neighbours, treating the sequence as periodic; the length is kept.
// An even kernel_size is an argument failure "kernel_size should be odd".
std::vector<double> circular_moving_average(const std::vector<double>& values,
                                            std::size_t kernel_size);

}  // namespace mdserver
