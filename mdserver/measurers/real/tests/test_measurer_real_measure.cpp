// The real measurer against the emulated instrument: measuring and curve processing, probe
// buttons and probe temperatures.
#include <gtest/gtest.h>

#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/measurers/real/curve_processing.hpp"
#include "mdserver/tests/support/emulated_instrument.hpp"

using namespace mdserver;
using namespace real_measurer_testing;

namespace {

struct Measuring : MeasurerOnInstrument {
    // Applies the settings and reads them back, as the manager's worker does.
    void apply(const Settings& settings) {
        measurer.set_settings(settings);
        measurer.get_settings();
        // Clearing after the read-back leaves in the tap only what the tested call sends.
        instrument.tap.clear();
    }
};

}  // namespace

TEST_F(Measuring, HundredKilohertzReadsWholeFramesSmoothsWithKernelFiveAndHandsOutThePoints) {
    apply(settings_for(100000, 1.0, 0.5, 1000));
    measurer.measure();

    const auto frames = instrument.tap.requests();
    // Three leading frames plus at least 16 readout requests; each readout request carries its
    // index i in the upper 16 bits and 256 in the low bits, and together they yield 1024 raw
    // points for the 1000 asked.
    ASSERT_GE(frames.size(), 3u + 16);
    EXPECT_EQ(to_text(frames[0]), to_text(set_frame(0x01, 1)));
    EXPECT_EQ(to_text(frames[1]), to_text(set_frame(0xF2, 0)));
    EXPECT_EQ(to_text(frames[2]), to_text(get_frame(0x02)));
    std::vector<Frame> readout_frames(frames.end() - 16, frames.end());
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(to_text(readout_frames[i]), to_text(frame(0x41, 0x01, i << 16 | 256)));

    const auto raw = readouts(instrument.tap.replies());
    ASSERT_EQ(raw.voltage.size(), 1024u);
    // Smoothing runs circularly over all 1024 raw points before the curve is cut to 1000, so the
    // first points average in raw values 1022 and 1023 across the wrap.
    const auto voltage = circular_moving_average(raw.voltage, 5);
    const auto current = circular_moving_average(raw.current, 5);
    EXPECT_NE(voltage, raw.voltage) << "the curve was smoothed";

    EXPECT_EQ(measurer.get_settings().n_points, 1000);
    const auto curve = measurer.get_measurement();
    ASSERT_EQ(curve.voltage.size(), 1000u);
    ASSERT_EQ(curve.current.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        EXPECT_NEAR(curve.voltage[i], voltage[i], 1e-12) << i;
        EXPECT_NEAR(curve.current[i], current[i], 1e-12) << i;
    }
}

TEST_F(Measuring, TwelveMegahertzRebuildsOnePeriodOfTwentyFivePointsByPhase) {
    apply(settings_for(12000000, 1.0, 0.5, 512));
    measurer.measure();

    // Eight readout requests give 512 raw points, of which only one period of 25 is kept.
    EXPECT_EQ(count_frames(instrument.tap.requests(), 0x41, 0x01), 8u);
    const auto raw = readouts(instrument.tap.replies());
    ASSERT_EQ(raw.voltage.size(), 512u);
    const auto curve = measurer.get_measurement();
    ASSERT_EQ(curve.voltage.size(), 25u);
    for (std::size_t k = 0; k < 25; ++k) {
        // Point k is raw sample 25 + (17k mod 25), the second block of 25 samples put in phase
        // order: k = 1 takes sample 42 and k = 2 takes sample 34.
        EXPECT_DOUBLE_EQ(curve.voltage[k], raw.voltage[25 + (17 * k) % 25]) << k;
        EXPECT_DOUBLE_EQ(curve.current[k], raw.current[25 + (17 * k) % 25]) << k;
    }
    EXPECT_EQ(measurer.get_settings().n_points, 25);
}

TEST_F(Measuring, FailedMeasurementKeepsTheStoredCurve) {
    apply(settings_for(100000, 1.0, 0.5, 128));
    measurer.measure();
    const auto before = measurer.get_measurement();
    // With the emulator's fault set, measure throws RuntimeFailure, and the curve from the earlier
    // measurement must survive unchanged.
    instrument.control("fault short 5");
    EXPECT_THROW(measurer.measure(), RuntimeFailure);
    // The fault is cleared before reading, so the only failure tested is measure's.
    instrument.control("fault none");
    const auto after = measurer.get_measurement();
    EXPECT_EQ(after.voltage, before.voltage);
    EXPECT_EQ(after.current, before.current);
}

TEST_F(Measuring, NewMeasurerHandsOutZerosOfTheDefaultLength) {
    const auto curve = measurer.get_measurement();
    EXPECT_EQ(curve.voltage, std::vector<double>(512, 0.0));
    EXPECT_EQ(curve.current, std::vector<double>(512, 0.0));
}

TEST_F(Measuring, ButtonPressIsReportedOnceAndItsFlagCleared) {
    instrument.control("press gray");
    EXPECT_EQ(measurer.get_status_buttons(), (Buttons{true, false}));
    // A pressed button costs two reads of register 0x02 and one write that clears its flag: 2 for
    // gray here, and with both pressed 4 (blue) goes before 2 (gray).
    EXPECT_EQ(to_text(instrument.tap.requests()),
              to_text(std::vector<Frame>{get_frame(0x02), get_frame(0x02), set_frame(0x02, 2)}));

    instrument.tap.clear();
    EXPECT_EQ(measurer.get_status_buttons(), (Buttons{false, false}));
    // With nothing pressed, only the two reads go out and no clearing write.
    EXPECT_EQ(instrument.tap.requests().size(), 2u);

    instrument.control("press blue");
    instrument.control("press gray");
    instrument.tap.clear();
    EXPECT_EQ(measurer.get_status_buttons(), (Buttons{true, true}));
    EXPECT_EQ(to_text(instrument.tap.requests()),
              to_text(std::vector<Frame>{get_frame(0x02), get_frame(0x02), set_frame(0x02, 4),
                                         set_frame(0x02, 2)}));
    EXPECT_EQ(measurer.get_status_buttons(), (Buttons{false, false}));
}

TEST(RealMeasurerTemperatures, GrayProbeIsCalibratedOnceAndOverheatIsAboveEighty) {
    EmulatedInstrument instrument;
    {
        // A separate measurer writes the gray probe's sensor coefficients 1.0 and 2.5, and it is
        // destroyed at the end of the block before RealMeasurer opens the same path.
        md_measurer_lib::ASAMeasurer side(instrument.tap.path());
        side.write_gen_temp_sensor_calibration_coefficients(1.0, 2.5);
    }
    RealMeasurer measurer(instrument.tap.path());
    instrument.tap.clear();

    struct Case {
        int raw_gray, raw_blue;
        Temperature expected;
    };
    // In these cases gray readings come out two above raw (50 gives 52) and blue ones unchanged;
    // an overheat flag is set only above 80, so 80 exactly is false and 81 is true.
    const Case cases[] = {
        {50, 81, {52, 81, false, true}},
        {78, 80, {80, 80, false, false}},
        {79, 20, {81, 20, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw_gray);
        instrument.control("temp gray " + std::to_string(c.raw_gray));
        instrument.control("temp blue " + std::to_string(c.raw_blue));
        EXPECT_EQ(measurer.get_temp_probes(), c.expected);
    }
    // The four 0x61 reads happen on the first call only; each of the three calls then reads
    // register 0x41 once.
    EXPECT_EQ(count_frames(instrument.tap.requests(), 0x47, 0x61), 4u)
        << "the calibration is read once";
    EXPECT_EQ(count_frames(instrument.tap.requests(), 0x47, 0x41), 3u);
}
