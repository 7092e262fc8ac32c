#include "curve_processing.hpp"

#include <algorithm>
#include <numeric>

#include "mdserver/md_measurer_lib/failures.hpp"

namespace mdserver {

std::vector<double> translate_points_by_sort(const std::vector<double>& samples,
                                             std::int64_t sampling_rate, std::int64_t frequency) {
    // Sample k lies at k / rate; modulo the period 1 / f that is (k * f mod rate) / (rate * f),
    // so the integer k * f mod rate orders the phases exactly, with no rounding to blur ties.
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto phase = [&](std::size_t k) {
        return static_cast<std::int64_t>(k) * frequency % sampling_rate;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return phase(a) < phase(b); });

    std::vector<double> sorted;
    sorted.reserve(samples.size());
    for (const auto k : order) sorted.push_back(samples[k]);
    return sorted;
}

void place_phase_sorted_period(std::vector<double>& values, std::size_t m,
                               std::int64_t sampling_rate, std::int64_t frequency) {
    if (values.size() < 2 * m) return;
    const std::vector<double> window(values.begin() + static_cast<std::ptrdiff_t>(m),
                                     values.begin() + static_cast<std::ptrdiff_t>(2 * m));
    const auto sorted = translate_points_by_sort(window, sampling_rate, frequency);
    std::copy(sorted.begin(), sorted.end(), values.begin());
}

std::vector<double> circular_moving_average(const std::vector<double>& values,
                                            std::size_t kernel_size) {
    if (kernel_size % 2 == 0) throw md_measurer_lib::ArgumentFailure("kernel_size should be odd");
    if (kernel_size == 1 || values.empty()) return values;

    const auto n = values.size();
    const auto half = kernel_size / 2;
    std::vector<double> smoothed(n);
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0.0;
        // j - half .. j + half, wrapped; adding n * kernel_size keeps the index unsigned.
        for (std::size_t i = 0; i < kernel_size; ++i)
            sum += values[(j + n * kernel_size + i - half) % n];
        smoothed[j] = sum / static_cast<double>(kernel_size);
    }
    return smoothed;
}

}  // namespace mdserver
