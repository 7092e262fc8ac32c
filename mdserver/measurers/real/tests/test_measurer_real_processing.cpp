// The pure pieces of the real measurer: per-frequency tables and factors, curve
// processing, the offset search rules and the progress line.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/measurers/real/curve_processing.hpp"
#include "mdserver/measurers/real/instrument_tables.hpp"
#include "mdserver/measurers/real/offset_search.hpp"
#include "mdserver/measurers/real/progress_bar.hpp"

using namespace mdserver;

namespace {

// One expected row for each supported frequency: thinning and averaging factors, the resulting
// sampling frequency, the delay before measurement and the smoothing kernel.
struct FactorRow {
    std::int64_t frequency, thinning, averaging, desc_frequency, delay, kernel;
};

// The sampling of every supported frequency, as the instrument is to be configured.
constexpr FactorRow FACTOR_ROWS[] = {
    {1, 62, 8160, 197, 1300000, 1},        {5, 15, 8160, 816, 1000000, 1},
    {10, 7, 8160, 1750, 900000, 1},        {50, 1, 8160, 12254, 900000, 1},
    {100, 1, 8160, 12254, 250000, 1},      {400, 1, 2040, 49019, 100000, 1},
    {1500, 1, 510, 196078, 100000, 1},     {6000, 1, 127, 787401, 100000, 3},
    {25000, 1, 31, 3225806, 65000, 5},     {100000, 1, 7, 14285714, 65000, 5},
    {400000, 1, 1, 100000000, 65000, 3},   {1500000, 1, 1, 100000000, 30000, 1},
    {3000000, 1, 1, 100000000, 30000, 1},  {6000000, 1, 1, 100000000, 30000, 1},
    {12000000, 1, 1, 100000000, 30000, 1},
};

}  // namespace

TEST(SamplingTables, EveryFrequencyGetsItsFactorsDelayAndKernel) {
    for (const auto& row : FACTOR_ROWS) {
        SCOPED_TRACE(row.frequency);
        const auto factors = define_factors(row.frequency);
        EXPECT_EQ(factors.thinning, row.thinning);
        EXPECT_EQ(factors.averaging, row.averaging);
        // The expected values fit 100000000 / (thinning * averaging), truncated: at 100 kHz,
        // 100000000 / 7 gives 14285714, and at 1 Hz, 100000000 / (62 * 8160) gives 197.
        EXPECT_EQ(calculate_disc_frequency(factors.thinning, factors.averaging),
                  row.desc_frequency);
        const auto delay =
            find_frequency(DELAYS_BEFORE_MEASUREMENT, static_cast<double>(row.frequency));
        // The ASSERT stops the test before the dereference below if the delay row is missing.
        ASSERT_TRUE(delay);
        EXPECT_EQ(delay->value, row.delay);
        EXPECT_EQ(
            find_frequency(AVERAGING_KERNEL_FOR_FREQ, static_cast<double>(row.frequency))->value,
            row.kernel);
    }
}

// The lookup compares the frequency as a number: 100000.5 misses although it lies next to the
// supported 100000, and 200 is not in the table at all.
TEST(SamplingTables, LookupIsNumericAndMissesUnsupportedFrequencies) {
    EXPECT_EQ(find_frequency(DELAYS_BEFORE_MEASUREMENT, 100000.0)->frequency, 100000);
    EXPECT_FALSE(find_frequency(DELAYS_BEFORE_MEASUREMENT, 200));
    EXPECT_FALSE(find_frequency(DELAYS_BEFORE_MEASUREMENT, 100000.5));
}

// A zero in either factor would leave the sampling frequency undefined, so either one throws
// ArgumentFailure.
TEST(SamplingTables, ZeroFactorFromTheInstrumentIsAnArgumentFailure) {
    EXPECT_THROW(calculate_disc_frequency(0, 7), md_measurer_lib::ArgumentFailure);
    EXPECT_THROW(calculate_disc_frequency(1, 0), md_measurer_lib::ArgumentFailure);
}

TEST(CircularMovingAverage, WrapsAroundTheEnds) {
    // With kernel 3 the ends wrap: smoothed[0] = (4 + 1 + 2) / 3 = 7/3 and smoothed[3] = (3 + 4 +
    // 1) / 3 = 8/3.
    const auto smoothed = circular_moving_average({1, 2, 3, 4}, 3);
    ASSERT_EQ(smoothed.size(), 4u);
    EXPECT_DOUBLE_EQ(smoothed[0], 7.0 / 3);
    EXPECT_DOUBLE_EQ(smoothed[1], 2.0);
    EXPECT_DOUBLE_EQ(smoothed[2], 3.0);
    EXPECT_DOUBLE_EQ(smoothed[3], 8.0 / 3);

    // Kernel 5 wraps as well: index 0 averages indexes 6, 7, 0, 1 and 2, that is (0 + 5 + 0 + 0 +
    // 10) / 5 = 3, and index 5 only picks up the 5, giving 1.
    const auto five = circular_moving_average({0, 0, 10, 0, 0, 0, 0, 5}, 5);
    const std::vector<double> expected{3, 3, 2, 2, 2, 1, 1, 1};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(five[i], expected[i]) << i;
}

TEST(CircularMovingAverage, KernelOneKeepsValuesAndEvenKernelFails) {
    const std::vector<double> values{0.5, -1.25, 3};
    EXPECT_EQ(circular_moving_average(values, 1), values);
    // An empty input comes back empty even with kernel 5, without a failure.
    EXPECT_TRUE(circular_moving_average({}, 5).empty());
    try {
        circular_moving_average(values, 2);
        FAIL() << "an even kernel was accepted";
    } catch (const md_measurer_lib::ArgumentFailure& failure) {
        EXPECT_STREQ(failure.what(), "kernel_size should be odd");
    }
}

TEST(PhaseSort, TwelveMegahertzTurnsThreePeriodsIntoOne) {
    std::vector<double> samples(25);
    for (int k = 0; k < 25; ++k) samples[k] = k;
    // At 12 MHz and FULL_DESC_FREQ, output k takes input (17k) mod 25, so k = 1 takes 17, k = 2
    // takes 9 and k = 3 takes 1.
    const auto sorted = translate_points_by_sort(samples, FULL_DESC_FREQ, 12000000);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(sorted[k], (17 * k) % 25) << k;
}

TEST(PhaseSort, SortedWindowReplacesTheFirstPeriodOnly) {
    std::vector<double> values(64);
    for (int i = 0; i < 64; ++i) values[i] = 100 + i;
    // Sorts the window of 25 values that starts at index 25 and writes it over indexes 0 to 24, so
    // values[1] becomes 100 + 25 + 17 = 142.
    place_phase_sorted_period(values, 25, FULL_DESC_FREQ, 12000000);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(values[k], 100 + 25 + (17 * k) % 25) << k;
    for (int i = 25; i < 64; ++i) EXPECT_EQ(values[i], 100 + i) << i;

    std::vector<double> empty;
    // An empty vector is left empty, with no failure.
    place_phase_sorted_period(empty, 25, FULL_DESC_FREQ, 12000000);
    EXPECT_TRUE(empty.empty());
}

TEST(ZeroLevel, MeanOverWholePeriodsIgnoresTheUnfinishedOne) {
    // 2.25 periods of a sine around 0.3 V: the plain mean is pulled off by the extra quarter.
    std::vector<double> values;
    // The period is 100 samples, taken at mid-points, and 225 samples make two periods plus a
    // quarter; that quarter is a positive lobe, which lifts the plain mean about 0.07 above 0.3.
    for (int i = 0; i < 225; ++i)
        values.push_back(0.3 + std::sin(2 * std::numbers::pi * (i + 0.5) / 100.0));
    double plain = 0;
    for (double v : values) plain += v;
    plain /= static_cast<double>(values.size());
    EXPECT_GT(std::abs(plain - 0.3), 0.05);
    // Crossings of the mean bound whole periods, so the leftover quarter drops out and the result
    // lands within 0.005 of 0.3.
    EXPECT_NEAR(calculate_zero_level_for_sin(values), 0.3, 0.005);
}

TEST(ZeroLevel, FewerThanThreeCrossingsGiveThePlainMean) {
    // Both inputs have only two crossings: in {1,...,5} the 3 sits on the mean and makes its two
    // pairs crossings, and {0, 4, 0, 0}, whose mean is 1, crosses at pairs 0 and 1 only.
    EXPECT_DOUBLE_EQ(calculate_zero_level_for_sin({1, 2, 3, 4, 5}), 3.0);
    EXPECT_DOUBLE_EQ(calculate_zero_level_for_sin({0, 4, 0, 0}), 1.0);
    // Values exactly at the mean make both of their pairs crossings: pairs 0 to 4 all
    // cross, so the span ends at the fifth crossing, pair 4, and leaves the last value out.
    EXPECT_DOUBLE_EQ(calculate_zero_level_for_sin({-1, 0, 1, 0, -3, 3}), -0.6);
    // Three crossings (pairs 0, 1, 2): the mean of values 0 to 2.
    EXPECT_DOUBLE_EQ(calculate_zero_level_for_sin({-3, 3, -3, 3, 9}), -1.0);
}

TEST(OffsetUpdate, WithinToleranceKeepsTheOffset) {
    OffsetSearch search;
    // The first update with a level of at most 0.01 in magnitude reports done and leaves the
    // default 32767; the bound 0.01 itself counts as within.
    EXPECT_TRUE(calculate_offset_for_zero_level(search, 0.004));
    EXPECT_EQ(search.offset, 32767);
    EXPECT_TRUE(calculate_offset_for_zero_level(search, -0.01));
    EXPECT_EQ(search.offset, 32767);
}

TEST(OffsetUpdate, SteadySignMovesByTheFirstStepUntilTheBound) {
    OffsetSearch search;
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < 10; ++i) {
        // A positive level lowers the offset by 4000 on each call; from 767 the next step would go
        // below zero, so the offset is held at 0 and stays there.
        EXPECT_FALSE(calculate_offset_for_zero_level(search, 0.2));
        offsets.push_back(search.offset);
    }
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{28767, 24767, 20767, 16767, 12767, 8767, 4767,
                                                  767, 0, 0}));

    // From 65000 a negative level raises the offset by 4000, but the result is held at 65535.
    OffsetSearch up{65000, 4000, std::nullopt};
    EXPECT_FALSE(calculate_offset_for_zero_level(up, -0.5));
    EXPECT_EQ(up.offset, 65535);
}

TEST(OffsetUpdate, EverySignChangeHalvesTheStepTiesToEven) {
    OffsetSearch search;
    std::vector<std::int64_t> steps;
    double level = 0.5;
    EXPECT_FALSE(calculate_offset_for_zero_level(search, level));
    steps.push_back(search.step);
    // Each sign flip halves the step before the move, rounding ties to even (125 gives 62, 31
    // gives 16), and the step never drops below 1.
    for (int i = 0; i < 13; ++i) {
        level = -level;
        const auto before = search.offset;
        EXPECT_FALSE(calculate_offset_for_zero_level(search, level));
        steps.push_back(search.step);
        // A positive level always moves the offset down and a negative one up, by the step just
        // set.
        EXPECT_EQ(search.offset - before, level > 0 ? -search.step : search.step);
    }
    EXPECT_EQ(steps, (std::vector<std::int64_t>{4000, 2000, 1000, 500, 250, 125, 62, 31, 16, 8, 4,
                                                2, 1, 1}));
}

TEST(ProgressLine, EachStepPrintsNameCountAndTotalFinishPrintsNothing) {
    std::ostringstream out;
    ProgressBar bar("Progress of saving calibration coefficients to EEPROM", 3, out);
    bar.step();
    bar.step();
    // finish prints nothing, so only the two step lines appear, yet afterwards count() reports the
    // total of 3.
    bar.finish();
    EXPECT_EQ(bar.count(), 3);
    EXPECT_EQ(out.str(),
              "Progress of saving calibration coefficients to EEPROM: 1/3\n"
              "Progress of saving calibration coefficients to EEPROM: 2/3\n");
}
