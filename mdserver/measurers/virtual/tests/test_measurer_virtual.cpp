/*
 * Tests the virtual measurer, mostly with a noise source that returns zero so that curves can be
 * compared exactly. The tests cover the fresh zero state, half-precision values at chosen points,
 * model selection by name, the period count at the densest frequency, edge point counts, rejection
 * that keeps the stored curve, noise bounds, constant reports, calibration timing, and readers
 * that race a writer. measure_with sets the settings before measuring because measure reads them
 * at its start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "mdserver/common/status_code.hpp"
#include "mdserver/measurers/virtual/measurer_virtual.hpp"

namespace {

using namespace mdserver;

// Rounds through _Float16 and back, either to check that a value is representable in half or to
// round a bound the way the measurer rounds its sum.
double as_half(double value) {
    return static_cast<double>(static_cast<_Float16>(value));
}

// The default of 512 points is the count the golden curves below are indexed against.
Settings make_settings(double frequency, double voltage, double current, const std::string& model,
                       double nominal, int n_points = 512) {
    Settings settings;
    settings.probe_signal_frequency = frequency;
    settings.max_voltage = voltage;
    settings.max_current = current;
    settings.current_model_type = model;
    settings.current_model_nominal = nominal;
    settings.n_points = n_points;
    return settings;
}

Curve measure_with(VirtualMeasurer& measurer, const Settings& settings) {
    measurer.set_settings(settings);
    measurer.measure();
    return measurer.get_measurement();
}

// A measurer without noise, so that curves can be compared value by value.
struct Quiet : testing::Test {
    // Each test gets a new measurer whose source always returns 0, so no noise is added.
    VirtualMeasurer measurer{[] { return 0.0; }};
};

// Before any measure the stored curve holds zeros; get_measurement trims it to the default
// settings' point count, which this test expects to be 512.
TEST_F(Quiet, FreshMeasurerHoldsZeros) {
    const auto curve = measurer.get_measurement();
    EXPECT_EQ(curve.current, std::vector<double>(512, 0.0));
    EXPECT_EQ(curve.voltage, std::vector<double>(512, 0.0));
}

struct GoldenPoint {
    int index;
    double voltage, current;
};

// max_voltage is also checked negated as the minimum voltage; max_current is checked only as a
// maximum.
struct GoldenCurve {
    const char* name;
    Settings settings;
    std::vector<GoldenPoint> points;
    double max_voltage, max_current;
};

// Values worked out independently with correctly rounded IEEE half conversions.
TEST_F(Quiet, CurvesMatchTheHalfPrecisionModelsValueForValue) {
    // Index 0 of the resistor curve is 0 because the phase starts at 0 and time 0 gives sine 0.
    // The capacitor curves start near their current extreme because of the phase lead.
    const GoldenCurve cases[] = {
        {"resistor 150 ohm, 100 kHz, limit 2000",
         make_settings(100000, 1.0, 0.5, "", 150),
         {{0, 0.0, 0.0},
          {1, 0.003093719482421875, 0.0206298828125},
          {2, 0.0061798095703125, 0.04119873046875},
          {37, 0.069580078125, 0.4638671875},
          {100, -0.06707763671875, -0.447265625},
          {255, -0.066650390625, -0.4443359375},
          {511, -0.042205810546875, -0.281494140625}},
         0.06976318359375,
         0.465087890625},
        {"capacitor 1 uF, 100 kHz, limit 2000",
         make_settings(100000, 1.0, 0.5, "Capacitor", 1e-6),
         {{0, 6.556510925292969e-07, -0.5},
          {1, 3.5881996154785156e-05, -0.499755859375},
          {2, 7.110834121704102e-05, -0.497802734375},
          {37, 0.0007939338684082031, 0.034881591796875},
          {100, -0.0007653236389160156, 0.137451171875},
          {255, -0.0007586479187011719, -0.1513671875},
          {511, -0.0004901885986328125, 0.393798828125}},
         0.0007958412170410156,
         0.5},
        {"capacitor 100 uF, 1 Hz, 5 V, limit 1000",
         make_settings(1, 5.0, 5.0, "Capacitor", 1e-4),
         {{0, 3.583984375, -1.4150390625},
          {1, 3.654296875, -1.3427734375},
          {2, 3.720703125, -1.2685546875},
          {37, 3.44140625, 1.5498046875},
          {100, -3.703125, 1.2880859375},
          {255, 1.115234375, 2.564453125},
          {511, -4.2265625, -0.1724853515625}},
         4.234375,
         2.66015625},
    };
    // SCOPED_TRACE attaches the case name to any failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto curve = measure_with(measurer, c.settings);
        ASSERT_EQ(curve.voltage.size(), 512u);
        ASSERT_EQ(curve.current.size(), 512u);
        for (const auto& p : c.points) {
            EXPECT_EQ(curve.voltage[p.index], p.voltage) << "voltage at " << p.index;
            EXPECT_EQ(curve.current[p.index], p.current) << "current at " << p.index;
        }
        EXPECT_EQ(*std::max_element(curve.voltage.begin(), curve.voltage.end()), c.max_voltage);
        EXPECT_EQ(*std::min_element(curve.voltage.begin(), curve.voltage.end()), -c.max_voltage);
        EXPECT_EQ(*std::max_element(curve.current.begin(), curve.current.end()), c.max_current);
    }
}

// Case differences and a trailing space all fall back to the resistor model, so those curves must
// equal the empty-type curve exactly.
TEST_F(Quiet, OnlyTheExactWordCapacitorSelectsTheCapacitor) {
    const auto resistor = measure_with(measurer, make_settings(100000, 1.0, 0.5, "", 1e-6));
    for (const char* model : {"Resistor", "resistor", "capacitor", "Capacitor "}) {
        SCOPED_TRACE(model);
        const auto curve = measure_with(measurer, make_settings(100000, 1.0, 0.5, model, 1e-6));
        EXPECT_EQ(curve.voltage, resistor.voltage);
        EXPECT_EQ(curve.current, resistor.current);
    }
    const auto capacitor =
        measure_with(measurer, make_settings(100000, 1.0, 0.5, "Capacitor", 1e-6));
    EXPECT_NE(capacitor.current, resistor.current);
}

TEST_F(Quiet, TwelveMegahertzSpansSixtyFourPeriods) {
    // 8 points per period: 512 points start a new period 63 times after the first, the 2 pi
    // of 6.28125 leaving the last one a hair short.
    const auto curve = measure_with(measurer, make_settings(12000000, 2.0, 10.0, "Resistor", 470));
    // A period start is counted where voltage goes from negative to non-negative; the first
    // sample, at phase 0, is not counted.
    ASSERT_EQ(curve.voltage.size(), 512u);
    int periods_started = 0;
    for (std::size_t i = 1; i < curve.voltage.size(); ++i)
        if (curve.voltage[i - 1] < 0 && curve.voltage[i] >= 0) ++periods_started;
    EXPECT_EQ(periods_started, 63);
    EXPECT_EQ(curve.voltage.front(), 0.0);
    EXPECT_EQ(*std::max_element(curve.voltage.begin(), curve.voltage.end()),
              1.4033203125);  // about 2 * 470 / 670
    EXPECT_EQ(curve.voltage.back(), -0.17333984375);
}

// One point is time 0, where sine is 0, so both values are 0. 10000 points is the largest count
// accepted, and the full curve is returned.
TEST_F(Quiet, PointCountsAtTheEdges) {
    auto one = measure_with(measurer, make_settings(1, 1.0, 0.5, "", 150, 1));
    EXPECT_EQ(one.voltage, std::vector<double>{0.0});
    EXPECT_EQ(one.current, std::vector<double>{0.0});

    const auto full = measure_with(measurer, make_settings(1, 1.0, 0.5, "", 150, 10000));
    EXPECT_EQ(full.voltage.size(), 10000u);
    EXPECT_EQ(full.current.size(), 10000u);
}

// Each bad case is set and then measured; the stored curve must still begin with the earlier 512
// values.
TEST_F(Quiet, FailedMeasurementKeepsThePreviousCurve) {
    const auto before = measure_with(measurer, make_settings(100000, 1.0, 0.5, "", 150));
    struct Bad {
        Settings settings;
        bool out_of_range;
    };
    // 7 Hz and 0 Hz are not in the table, 100000.5 Hz misses an exact match, and 10001 points
    // exceeds the maximum.
    const Bad bad[] = {
        {make_settings(7, 1.0, 0.5, "", 150), false},
        {make_settings(0, 1.0, 0.5, "", 150), false},
        {make_settings(100000.5, 1.0, 0.5, "", 150), false},
        {make_settings(100000, 1.0, 0.5, "", 150, 10001), true},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.settings.to_string());
        measurer.set_settings(b.settings);
        if (b.out_of_range)
            EXPECT_THROW(measurer.measure(), std::out_of_range);
        else
            EXPECT_THROW(measurer.measure(), std::invalid_argument);
        const auto after = measurer.get_measurement();
        // After the 10001-point settings, get_measurement returns up to the stored length, so only
        // a prefix of at least 512 values is compared.
        ASSERT_GE(after.voltage.size(), 512u);
        EXPECT_TRUE(
            std::equal(before.voltage.begin(), before.voltage.end(), after.voltage.begin()));
        EXPECT_TRUE(
            std::equal(before.current.begin(), before.current.end(), after.current.begin()));
    }
}

// The noisy measurer is seeded from the system, so this checks bounds and averages rather than
// exact values.
TEST(VirtualMeasurer, NoiseIsNonNegativeAndBoundedByAFiftiethOfTheRange) {
    VirtualMeasurer quiet{[] { return 0.0; }};
    VirtualMeasurer noisy;
    for (const auto& settings : {make_settings(100000, 1.0, 0.5, "", 150),
                                 make_settings(1500, 10.0, 90.0, "Capacitor", 1e-5)}) {
        SCOPED_TRACE(settings.to_string());
        const auto clean = measure_with(quiet, settings);
        const auto curve = measure_with(noisy, settings);
        double voltage_noise = 0, current_noise = 0;
        for (std::size_t i = 0; i < clean.voltage.size(); ++i) {
            ASSERT_EQ(curve.voltage[i], as_half(curve.voltage[i]))
                << "half-precision value at " << i;
            ASSERT_EQ(curve.current[i], as_half(curve.current[i]))
                << "half-precision value at " << i;
            ASSERT_GE(curve.voltage[i], clean.voltage[i]);
            // The upper bound is rounded to half because the measurer rounds clean plus noise,
            // which can land exactly on that rounded sum.
            ASSERT_LE(curve.voltage[i], as_half(clean.voltage[i] + settings.max_voltage / 50));
            ASSERT_GE(curve.current[i], clean.current[i]);
            ASSERT_LE(curve.current[i], as_half(clean.current[i] + settings.max_current / 50));
            voltage_noise += curve.voltage[i] - clean.voltage[i];
            current_noise += curve.current[i] - clean.current[i];
        }
        // Uniform noise averages half its bound; independent draws for voltage and current.
        const double n = static_cast<double>(clean.voltage.size());
        // The mean of uniform [0, 1) is 1/2, so the average shift is bound/2 = V/100. The
        // tolerance V/250 leaves room for 512 random draws.
        EXPECT_NEAR(voltage_noise / n, settings.max_voltage / 100, settings.max_voltage / 250);
        EXPECT_NEAR(current_noise / n, settings.max_current / 100, settings.max_current / 250);
    }
}

// A default measurer starts with initialize_coefficients, so has_coefficients is true. Settings
// come back as given, even odd values such as a negative charge point count.
TEST(VirtualMeasurer, ConstantReportsAndSettingsKeptAsGiven) {
    VirtualMeasurer measurer;
    EXPECT_EQ(measurer.get_temp_probes(), (Temperature{62, 66, false, false}));
    EXPECT_EQ(measurer.get_status_buttons(), Buttons{});
    EXPECT_FALSE(measurer.is_real());
    EXPECT_TRUE(measurer.has_coefficients());
    EXPECT_EQ(measurer.get_coefficients(), initialize_coefficients());

    auto settings = make_settings(25000, 2.0, 1.0, "Resistor", 1000);
    settings.desc_frequency = 123.5;
    settings.n_charge_points = -4;
    measurer.set_settings(settings);
    EXPECT_EQ(measurer.get_settings(), settings);

    CoefficientTable small(3);
    small[1].limit_mode = 9;
    measurer.set_coefficients(small);
    EXPECT_EQ(measurer.get_coefficients(), small);
    // An empty table clears has_coefficients.
    measurer.set_coefficients({});
    EXPECT_FALSE(measurer.has_coefficients());
}

TEST(VirtualMeasurer, CalibrationWaitsASecondAndLeavesAFreshCurve) {
    VirtualMeasurer measurer{[] { return 0.0; }};
    measurer.set_settings(make_settings(100000, 1.0, 0.5, "", 150));
    const auto started = std::chrono::steady_clock::now();
    measurer.calibrate(FULL_OPEN_CALIBRATE);
    const auto took = std::chrono::steady_clock::now() - started;
    // The 950 ms floor leaves slack for timer granularity; the 10 s ceiling only catches a hang.
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_LT(took, std::chrono::seconds(10));
    // Index 37 matches the golden resistor value, which shows that calibrate measured with the
    // current settings.
    EXPECT_EQ(measurer.get_measurement().current[37], 0.4638671875);
}

// A reader never sees voltage from one measurement and current from another.
TEST(VirtualMeasurer, ReaderAlwaysGetsOneMeasurementsPair) {
    VirtualMeasurer measurer{[] { return 0.0; }};
    const auto a = make_settings(100000, 1.0, 0.5, "", 150);
    const auto b = make_settings(100000, 10.0, 90.0, "", 150);
    const auto curve_a = measure_with(measurer, a);
    const auto curve_b = measure_with(measurer, b);

    std::atomic<bool> done{false};
    // The writer alternates between the two settings, so each publication replaces one known curve
    // with the other.
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            measurer.set_settings(i % 2 ? a : b);
            measurer.measure();
        }
        done = true;
    });
    int reads = 0;
    // The loop reads at least once even if the writer finishes before the first read.
    while (!done || reads == 0) {
        const auto curve = measurer.get_measurement();
        const bool is_a = curve.voltage == curve_a.voltage && curve.current == curve_a.current;
        const bool is_b = curve.voltage == curve_b.voltage && curve.current == curve_b.current;
        ASSERT_TRUE(is_a || is_b) << "mixed pair at read " << reads;
        ++reads;
    }
    writer.join();
}

}  // namespace
