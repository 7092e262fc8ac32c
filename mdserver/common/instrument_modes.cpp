/*
 * Keeps the current ranges of each amplitude as static tables and expands them into the numbered
 * mode list: each probe frequency in ascending order, the amplitudes it offers, then each
 * amplitude's ranges in table order. amplitudes_offered cuts the amplitude list short for the
 * three fastest frequencies. instrument_modes builds the vector on its first call and returns the
 * same one afterwards.
 */
#include "instrument_modes.hpp"

namespace mdserver {

namespace {

constexpr CurrentRange RANGES_1_0V[] = {
    {0.5, 2000, 1000}, {1.0, 1000, 100}, {5.0, 200, 100}, {10.0, 100, 100}};
constexpr CurrentRange RANGES_1_5V[] = {{5.0, 300, 100}, {15.0, 100, 100}};
constexpr CurrentRange RANGES_2_0V[] = {
    {1.0, 2000, 100}, {2.0, 1000, 100}, {5.0, 400, 100}, {10.0, 200, 100}};
constexpr CurrentRange RANGES_2_5V[] = {{25.0, 100, 10}};
constexpr CurrentRange RANGES_3_0V[] = {{10.0, 300, 10}, {15.0, 200, 10}};
constexpr CurrentRange RANGES_4_0V[] = {{2.0, 2000, 100}, {10.0, 400, 10}};
constexpr CurrentRange RANGES_4_5V[] = {{15.0, 300, 10}};
constexpr CurrentRange RANGES_5_0V[] = {{5.0, 1000, 100}, {25.0, 200, 10}, {50.0, 100, 10}};
constexpr CurrentRange RANGES_6_0V[] = {{15.0, 400, 10}};
constexpr CurrentRange RANGES_6_7V[] = {{10.0, 670, 10}};
constexpr CurrentRange RANGES_7_5V[] = {{25.0, 300, 10}, {75.0, 100, 10}};
constexpr CurrentRange RANGES_10_0V[] = {
    {5.0, 2000, 100}, {10.0, 1000, 10}, {25.0, 400, 10}, {50.0, 200, 10}, {90.0, 111, 10}};

// Amplitudes ascend and amplitudes_offered counts from the front, so reordering here changes what
// the fastest frequencies get and shifts mode numbers.
constexpr AmplitudeRanges AMPLITUDES[] = {
    {1.0, RANGES_1_0V}, {1.5, RANGES_1_5V}, {2.0, RANGES_2_0V}, {2.5, RANGES_2_5V},
    {3.0, RANGES_3_0V}, {4.0, RANGES_4_0V}, {4.5, RANGES_4_5V}, {5.0, RANGES_5_0V},
    {6.0, RANGES_6_0V}, {6.7, RANGES_6_7V}, {7.5, RANGES_7_5V}, {10.0, RANGES_10_0V},
};

}  // namespace

std::span<const AmplitudeRanges> amplitude_ranges() {
    return AMPLITUDES;
}

std::size_t amplitudes_offered(std::int64_t frequency) {
    // The highest frequencies cannot drive the larger amplitudes: up to 6.7 V at 3 MHz,
    // 3.0 V at 6 MHz and 2.0 V at 12 MHz.
    if (frequency == 3000000) return 10;
    if (frequency == 6000000) return 5;
    if (frequency == 12000000) return 3;
    // Any other frequency, listed in PROBE_FREQUENCIES or not, gets all twelve.
    return std::size(AMPLITUDES);
}

const std::vector<InstrumentMode>& instrument_modes() {
    static const std::vector<InstrumentMode> modes = [] {
        std::vector<InstrumentMode> all;
        // 28 ranges over all amplitudes times 12 frequencies is 336; adding 21 at 3 MHz, 13 at 6
        // MHz and 10 at 12 MHz gives the 380 reserved.
        all.reserve(INSTRUMENT_MODE_COUNT);
        for (const auto frequency : PROBE_FREQUENCIES)
            for (const auto& amplitude : amplitude_ranges().first(amplitudes_offered(frequency)))
                for (const auto& range : amplitude.currents)
                    all.push_back({frequency, amplitude.voltage, range.current,
                                   range.limit_resistor, range.sense_resistor});
        return all;
    }();
    return modes;
}

}  // namespace mdserver
