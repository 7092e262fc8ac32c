// Measurements read out in frames: the curve of each load, the time axis set by frequency,
// thinning and averaging, the offsets, the host's generator offset search, the raw ADC codes
// and the instrument's own calibration.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"
#include "instrument_emulator/calibration_model.hpp"
#include "instrument_emulator/signal_model.hpp"

namespace emulator_test {
namespace {

using instrument_emulator::generator_zero_code;

// Tests that a measurement, started and then read back in frames, follows the configured mode and
// load. configure writes one Params into the instrument's registers. The fixture's measure starts
// a measurement, and read_frame or read_curve return voltage codes of 1 mV and current codes of
// 0.01 mA, which scaled turns into volts and milliamps. Parameterised suites run one test body
// over several loads, sampling settings and modes. The offset search replays the host's procedure
// against the emulator and checks that it ends near generator_zero_code.
struct Params {
    std::uint32_t frequency = 1000;
    std::uint32_t tenths = 10;
    std::uint32_t limit = 1000;
    std::uint32_t sense = 100;
    std::uint32_t thinning = 1;
    std::uint32_t averaging = 1000;  // 100 points per period at 1000 Hz
    // Added to generator_zero_code in configure; 1000 codes raise the zero level by 0.1 V.
    std::int32_t offset_from_zero = 0;
};

// Sets frequency, amplitude, sense, limit, thinning and averaging first, then the generator
// offset. The offset is cast to 32 bits, so a negative sum wraps around.
void configure(FrameClient& client, const Params& s) {
    client.set(0x11, s.frequency);
    client.set(0x12, s.tenths);
    client.set(0x13, s.sense);
    client.set(0x14, s.limit);
    client.set(0x27, s.thinning);
    client.set(0x24, s.averaging);
    client.set(0x16,
               static_cast<std::uint32_t>(generator_zero_code(s.tenths) + s.offset_from_zero));
}

// Multiplies each code by unit, so code 1000 with unit 0.001 gives 1.0 V.
std::vector<double> scaled(const std::vector<std::int16_t>& codes, double unit) {
    std::vector<double> values;
    for (std::int16_t code : codes) values.push_back(code * unit);
    return values;
}

// An empty vector gives 0.0 / 0.0, which is NaN.
double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Needs a non-empty vector, because the result of max_element is dereferenced.
double max_of(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// The default Params give 100 points per period. Two 64-point frames joined must equal one
// 128-point frame 0, so the frames are views into one stored sequence.
TEST_F(EmulatorTest, FramesSplitOneContinuousSequence) {
    configure(client, {});
    client.measure();
    const Curve first = client.read_frame(0, 64);
    const Curve second = client.read_frame(1, 64);
    const Curve whole = client.read_frame(0, 128);
    ASSERT_EQ(first.voltage.size(), 64u);
    std::vector<std::int16_t> joined = first.voltage;
    joined.insert(joined.end(), second.voltage.begin(), second.voltage.end());
    EXPECT_EQ(joined, whole.voltage);
    EXPECT_EQ(client.read_frame(0, 16383).voltage.size(), 16383u);  // the largest frame
}

TEST_F(EmulatorTest, FrameNumberCountsInFramesOfTheFrameSizeRegister) {
    configure(client, {});
    client.measure();
    const Curve whole = client.read_frame(0, 200);
    // Once the frame size register holds 32, frame n starts at n * 32 whatever length is asked
    // for: frame 1 starts at 32 and frame 3 at 96.
    ASSERT_EQ(client.set(0x23, 32), 32u);
    const Curve second = client.read_frame(1, 64);
    EXPECT_EQ(second.voltage,
              std::vector<std::int16_t>(whole.voltage.begin() + 32, whole.voltage.begin() + 96));
    EXPECT_EQ(client.read_frame(3, 64).current,
              std::vector<std::int16_t>(whole.current.begin() + 96, whole.current.begin() + 160));
}

// No measure call has been made, so the stored memory is read as it is at power-on.
TEST_F(EmulatorTest, MemoryReadsZerosBeforeTheFirstMeasurement) {
    const Curve curve = client.read_frame(2, 64);
    EXPECT_TRUE(
        std::all_of(curve.voltage.begin(), curve.voltage.end(), [](auto v) { return v == 0; }));
    EXPECT_TRUE(
        std::all_of(curve.current.begin(), curve.current.end(), [](auto i) { return i == 0; }));
}

// Each load measured at 1 V, 1000 Hz, limiting resistor 1000 ohm, two whole periods, with
// the generator offset 1000 codes above zero: the zero level sits at +0.1 V.
constexpr double SHIFT_V = 0.1;

// load is appended to the "load " control command; check receives the first 200 points in volts
// and milliamps.
struct LoadCase {
    const char* load;
    std::function<void(const std::vector<double>& volts, const std::vector<double>& milliamps)>
        check;
};

// Lets gtest print the load name for a failing case instead of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.load;
}

class LoadCurve : public EmulatorTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCurve, HasTheShapeOfTheLoad) {
    ASSERT_EQ(emulator.control(std::string("load ") + GetParam().load), "ok");
    Params params;
    params.offset_from_zero = 1000;
    configure(client, params);
    client.measure();
    // Two periods of 100 points; resize fixes the length at exactly 200 so that every check sees
    // whole periods.
    const Curve curve = client.read_curve(200);
    std::vector<double> volts = scaled(curve.voltage, 0.001);
    volts.resize(200);
    std::vector<double> milliamps = scaled(curve.current, 0.01);
    milliamps.resize(200);
    GetParam().check(volts, milliamps);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, LoadCurve,
    ::testing::Values(LoadCase{"resistor 1000",
                               [](const auto& v, const auto& i) {
                                   // A straight line of slope 1/R through the shifted zero.
                                   for (std::size_t k = 0; k < v.size(); ++k) {
                                       // (v - 0.1 V) / 1000 ohm gives amperes, and * 1000 gives
                                       // milliamps; for example 0.6 V gives 0.5 mA.
                                       EXPECT_NEAR(i[k], (v[k] - SHIFT_V) / 1000.0 * 1000.0, 0.01)
                                           << "point " << k;
                                   }
                                   // The 1 V source splits evenly over the 1000 ohm limit and the
                                   // 1000 ohm load, giving 0.5 V peak.
                                   EXPECT_NEAR(max_of(v), SHIFT_V + 0.5,
                                               0.002);  // half the amplitude
                                   EXPECT_NEAR(max_of(i), 0.5, 0.01);
                               }},
                      LoadCase{"open",
                               [](const auto& v, const auto& i) {
                                   EXPECT_TRUE(std::all_of(i.begin(), i.end(),
                                                           [](double x) { return x == 0.0; }));
                                   // With no current, the whole 1 V amplitude appears, and over
                                   // whole periods the mean is the zero level.
                                   EXPECT_NEAR(max_of(v), SHIFT_V + 1.0, 0.002);
                                   EXPECT_NEAR(mean(v), SHIFT_V, 0.002);
                               }},
                      LoadCase{"short",
                               [](const auto& v, const auto& i) {
                                   // A short holds the voltage exactly at the shifted zero.
                                   EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](double x) {
                                       return std::abs(x - SHIFT_V) < 1e-9;
                                   }));
                                   EXPECT_NEAR(max_of(i), 1.0,
                                               0.01);  // amplitude over the limiting resistor
                               }},
                      LoadCase{"capacitor 1e-6",
                               [](const auto& v, const auto& i) {
                                   // Current and voltage a quarter period apart: no mean power, and
                                   // the peaks in the ratio of the capacitor's admittance.
                                   std::vector<double> power;
                                   for (std::size_t k = 0; k < v.size(); ++k)
                                       power.push_back((v[k] - SHIFT_V) * i[k]);
                                   const double peak_v = max_of(v) - SHIFT_V;
                                   // The mean power must stay under 2 % of the product of the
                                   // peaks.
                                   EXPECT_LT(std::abs(mean(power)), 0.02 * peak_v * max_of(i));
                                   // Peak current in amperes is 2 pi f C times the peak voltage: 2
                                   // pi * 1000 * 1e-6 is about 0.00628 S, with a 3 % tolerance.
                                   EXPECT_NEAR(max_of(i) / 1000.0,
                                               2 * std::numbers::pi * 1000 * 1e-6 * peak_v,
                                               0.03 * max_of(i) / 1000.0);
                               }},
                      LoadCase{"diode", [](const auto& v, const auto& i) {
                                   for (std::size_t k = 0; k < v.size(); ++k) {
                                       if (i[k] > 0.01) {
                                           // Any conducting point sits at the 0.7 V forward
                                           // voltage.
                                           EXPECT_NEAR(v[k] - SHIFT_V, 0.7, 0.002) << "point " << k;
                                       }
                                       // Below 0.69 V the diode carries no current at all.
                                       if (v[k] - SHIFT_V < 0.69) {
                                           EXPECT_EQ(i[k], 0.0) << "point " << k;
                                       }
                                   }
                                   // (1 V - 0.7 V) / 1000 ohm gives 0.3 mA.
                                   EXPECT_NEAR(max_of(i), 0.3, 0.01);
                               }}));

struct TimeAxisCase {
    std::uint32_t frequency, thinning, averaging;
    // For example 400000 * 1 * 1 gives 1e8 / 4e5 = 250, and 10 * 1000 * 1000 gives 10.
    std::size_t period_points;  // 100 MHz / (frequency * thinning * averaging)
};

class TimeAxis : public EmulatorTest, public ::testing::WithParamInterface<TimeAxisCase> {};

TEST_P(TimeAxis, PeriodSpansTheSamplesThatThinningAndAveragingLeave) {
    const TimeAxisCase c = GetParam();
    ASSERT_EQ(emulator.control("load open"), "ok");
    // Open load with a 1 V amplitude and no offset, so the curve is symmetric about zero.
    configure(client, {c.frequency, 10, 1000, 100, c.thinning, c.averaging, 0});
    client.measure();
    const std::size_t period = c.period_points;
    const Curve curve = client.read_curve(2 * period);
    const auto& v = curve.voltage;
    for (std::size_t k = 0; k < period; ++k) {
        // One period later the curve repeats within 1 code, and half a period later it is inverted
        // within 2 codes.
        EXPECT_NEAR(v[k + period], v[k], 1) << "point " << k;
        EXPECT_NEAR(v[k + period / 2], -v[k], 2) << "point " << k;
    }
    // A peak above 900 mV shows that the 1 V amplitude is sampled near its top.
    EXPECT_GT(*std::max_element(v.begin(), v.begin() + period), 900);
}

INSTANTIATE_TEST_SUITE_P(Sampling, TimeAxis,
                         ::testing::Values(TimeAxisCase{1000, 1, 1000, 100},
                                           TimeAxisCase{1000, 2, 500, 100},
                                           TimeAxisCase{400000, 1, 1, 250},
                                           TimeAxisCase{10, 1000, 1000, 10},
                                           TimeAxisCase{100000, 5, 10, 20}));

TEST_F(EmulatorTest, OffsetCodesShiftTheCurve) {
    ASSERT_EQ(emulator.control("load open"), "ok");
    // The zero level rises with the generator offset code, 0.1 mV per code.
    for (std::int32_t offset : {-2000, 0, 2000, 7000}) {
        Params params;
        params.offset_from_zero = offset;
        configure(client, params);
        client.measure();
        const auto volts = scaled(client.read_curve(200).voltage, 0.001);
        // For example 7000 codes * 0.0001 V gives a zero level of 0.7 V.
        EXPECT_NEAR(mean({volts.begin(), volts.begin() + 200}), offset * 0.0001, 0.001) << offset;
    }
    // The current sensor offset code moves the current, one current code per code.
    client.set(0x18, static_cast<std::uint32_t>(-50));
    client.measure();
    const Curve curve = client.read_curve(64);
    EXPECT_TRUE(
        std::all_of(curve.current.begin(), curve.current.end(), [](auto i) { return i == -50; }));
}

// The host's open-probe search for the generator offset: it lowers the code while the zero
// level is positive and halves its step at each change of sign.
double zero_level(const std::vector<double>& values) {
    // A crossing of the mean is counted wherever two neighbours differ in sign or touch it. The
    // mean is then taken from the first crossing to the last odd-numbered one, which spans whole
    // periods, so a partial period cannot bias it.
    const double m0 = mean(values);
    std::optional<std::size_t> start, end;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        if ((values[i] - m0) * (values[i + 1] - m0) > 0) continue;
        ++crossings;
        if (!start)
            start = i;
        else if (crossings % 2 == 1)
            end = i;
    }
    // With fewer than three crossings there is no whole period, so the plain mean is returned.
    if (!end) return m0;
    return mean(
        {values.begin() + static_cast<long>(*start), values.begin() + static_cast<long>(*end) + 1});
}

struct SearchCase {
    Params params;
    // The number of samples read back per measurement.
    std::size_t points;
};

class OffsetSearch : public EmulatorTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(OffsetSearch, ConvergesOnTheZeroLevel) {
    ASSERT_EQ(emulator.control("load open"), "ok");
    const SearchCase c = GetParam();
    configure(client, c.params);
    // The search starts in the middle of the 16-bit range with a step of 4000.
    int offset = 32767;
    int step = 4000;
    std::optional<double> previous;
    bool found = false;
    // At most 50 measurements; after that, found stays false and the test fails.
    for (int measurement = 0; measurement < 50 && !found; ++measurement) {
        client.set(0x16, static_cast<std::uint32_t>(offset));
        client.measure();
        auto volts = scaled(client.read_curve(c.points).voltage, 0.001);
        volts.resize(c.points);
        const double z = zero_level(volts);
        // On the first pass, previous equals z, so no halving happens yet.
        if (!previous) previous = z;
        if (std::abs(z) <= 0.01) {
            found = true;
            break;
        }
        // A change of sign halves the step, rounding to nearest and never going below 1; 125
        // becomes 62 because nearbyint rounds halves to even under the default rounding mode.
        if ((z > 0) != (*previous > 0))
            step = std::max(1, static_cast<int>(std::nearbyint(step / 2.0)));
        // The code drops while the zero level is positive and is kept within 0 to 65535.
        offset = std::clamp(z > 0 ? offset - step : offset + step, 0, 65535);
        previous = z;
    }
    ASSERT_TRUE(found);
    // The start point must not already be the answer, so that the search has real work to do.
    EXPECT_NE(generator_zero_code(c.params.tenths), 32767);
    // Within the tolerance of 0.01 V (100 codes), plus as much again for the error of the
    // zero-level estimate when a period has only about 8 samples (12 MHz).
    EXPECT_NEAR(offset, generator_zero_code(c.params.tenths), 200);
}

// Points per period are about 143, 198, 67 and 8 (1e8 / (frequency * thinning * averaging)), and
// each case reads enough points for several periods.
INSTANTIATE_TEST_SUITE_P(Modes, OffsetSearch,
                         ::testing::Values(SearchCase{{100000, 10, 2000, 1000, 1, 7, 0}, 512},
                                           SearchCase{{1, 50, 1000, 100, 62, 8160, 0}, 512},
                                           SearchCase{{1500000, 100, 111, 10, 1, 1, 0}, 100},
                                           SearchCase{{12000000, 20, 200, 100, 1, 1, 0}, 64}));

TEST_F(EmulatorTest, PointFormulaOffGivesRawAdcCodesAtReadout) {
    ASSERT_EQ(emulator.control("load short"), "ok");
    configure(client, {});  // 1 V over 1000 ohm: 1 mA peak, 0.1 V across the 100 ohm sense resistor
    client.measure();
    // The formula is switched off after measuring, so the same stored measurement is read both raw
    // and converted.
    EXPECT_EQ(client.set(0xF2, 1), 1u);
    const Curve raw = client.read_curve(100);
    const auto in_12_bits = [](auto code) { return code >= 0 && code <= 4095; };
    EXPECT_TRUE(std::all_of(raw.voltage.begin(), raw.voltage.end(), in_12_bits));
    EXPECT_TRUE(std::all_of(raw.current.begin(), raw.current.end(), in_12_bits));
    // Point 25 is a quarter period, the peak: 0.1 / 1 * 2048 = 204.8, which rounds to 205.
    EXPECT_EQ(raw.current[25], 205);         // +0.1 V of 1 V full scale
    EXPECT_EQ(raw.current[75], 4096 - 205);  // -0.1 V, two's complement in 12 bits
    client.set(0xF2, 0);
    // With the formula back on, the 1 mA peak reads 100 codes.
    EXPECT_EQ(client.read_curve(100).current[25], 100);  // 1 mA in 0.01 mA codes
}

TEST_F(EmulatorTest, CalibrationFillsModeDependentComponentsWhenDone) {
    configure(client, {});
    client.measure();
    const Curve before = client.read_curve(64);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    for (std::uint32_t tenths : {10u, 50u}) {
        client.set(0x12, tenths);
        // measure(3) calibrates, and the components are then read from 0x90 and 0x91.
        client.measure(3);
        const std::uint32_t voltage = client.get(0x90);
        const std::uint32_t current = client.get(0x91);
        const auto expected = instrument_emulator::calibration_components(1000, tenths, 1000, 100);
        EXPECT_EQ(voltage, static_cast<std::uint32_t>(expected.voltage));
        EXPECT_EQ(current, static_cast<std::uint32_t>(expected.current));
        // The voltage component stays within 2047.
        EXPECT_LE(voltage, 2047u);
        found.emplace_back(voltage, current);
    }
    // Amplitudes of 1 V and 5 V must give different components.
    EXPECT_NE(found[0], found[1]);
    EXPECT_EQ(client.read_curve(64).voltage, before.voltage);  // a calibration measures no curve
}

}  // namespace
}  // namespace emulator_test
