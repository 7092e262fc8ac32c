// The instrument's measurement modes, written once: its probe frequencies, the amplitudes and
// current ranges offered at each, and the limiting and sense resistors of every range. The
// default coefficient table, the protocol's mode numbers and the per-frequency tables of the
// measurers are all derived from here, so row i of the default table is mode i.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mdserver {

inline constexpr std::size_t PROBE_FREQUENCY_COUNT = 15;

// Longest IV-curve a measurer holds.
inline constexpr std::size_t MAX_NUMBER_POINTS = 10000;

// A probe is overheated above this temperature.
inline constexpr int OVERHEAT_THRESHOLD = 80;

// The probe signal frequencies the instrument supports, in Hz, ascending.
inline constexpr std::array<std::int64_t, PROBE_FREQUENCY_COUNT> PROBE_FREQUENCIES = {
    1, 5, 10, 50, 100, 400, 1500, 6000, 25000, 100000, 400000, 1500000, 3000000, 6000000, 12000000};

// One current range of an amplitude, with the resistors that give it.
struct CurrentRange {
    double current;      // mA
    int limit_resistor;  // ohms
    int sense_resistor;  // ohms
};

// An amplitude and its current ranges, in mode order.
struct AmplitudeRanges {
    double voltage;  // V
    std::span<const CurrentRange> currents;
};

// Every amplitude in mode order. The fastest frequencies offer only the first of them.
std::span<const AmplitudeRanges> amplitude_ranges();

// How many of amplitude_ranges() a probe frequency offers (its cut-off).
std::size_t amplitudes_offered(std::int64_t frequency);

// One measurement mode; its position in instrument_modes() is its mode number.
struct InstrumentMode {
    std::int64_t frequency;  // Hz
    double voltage;          // V
    double current;          // mA
    int limit_resistor;
    int sense_resistor;
};

inline constexpr std::size_t INSTRUMENT_MODE_COUNT = 380;

// All modes in mode-number order: frequency ascending, then amplitude, then current range.
const std::vector<InstrumentMode>& instrument_modes();

// A per-frequency table: one value for each of PROBE_FREQUENCIES, in the same order.
template <typename T>
struct FrequencyValue {
    std::int64_t frequency;
    T value;
};
template <typename T>
using PerFrequency = std::array<FrequencyValue<T>, PROBE_FREQUENCY_COUNT>;

// Pairs PROBE_FREQUENCIES with one value each.
template <typename T>
constexpr PerFrequency<T> per_frequency(const std::array<T, PROBE_FREQUENCY_COUNT>& values) {
    PerFrequency<T> table{};
    for (std::size_t i = 0; i < PROBE_FREQUENCY_COUNT; ++i)
        table[i] = {PROBE_FREQUENCIES[i], values[i]};
    return table;
}

}  // namespace mdserver
