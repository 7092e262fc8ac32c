// The library against the instrument emulator on a pseudo-terminal.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "instrument_emulator/emulator.hpp"
#include "instrument_emulator/signal_model.hpp"
#include "mdserver/md_measurer_lib/md_measurer_lib.hpp"

namespace md_measurer_lib {
namespace {

using instrument_emulator::Emulator;
using instrument_emulator::EmulatorOptions;

// A thousandth of the instrument's own time.
EmulatorOptions quick_options() {
    EmulatorOptions options;
    options.time_scale = 0.001;
    return options;
}

// Each test gets a fresh emulator and measurer. Members are built in declaration order, so the
// emulator's device path exists before the measurer opens it. The third argument, 0.3, is the
// response wait that the silent-fault message below reports.
class WithEmulator : public ::testing::Test {
protected:
    Emulator emulator{quick_options()};
    ASAMeasurer m{emulator.device_path(), BAUDRATE, 0.3};

    // Sends one line to the emulator's control channel and fails the test unless the reply starts
    // with "ok". Because the ASSERT sits inside a helper, a failure leaves only the helper and not
    // the test.
    void control(const char* line) {
        ASSERT_TRUE(emulator.control(line).starts_with("ok")) << line;
    }
};

// Every setter is followed by its getter. The current sensor mode reads back with a third field of
// 1 that was never passed, and the generator operating mode, set as true, reads back as 1.
TEST_F(WithEmulator, SettingsAreWrittenAndReadBack) {
    // The real measurer's configuration sequence, each write with its accept test.
    m.set_delay_before_measurement(20);
    m.set_probe_signal_frequency(100000);
    m.set_probe_signal_voltage(6.7);
    m.set_measurement_num_points(1000);
    m.set_thinning_factor(2);
    m.set_averaging_factor(4);
    m.set_current_sensor_mode(100, 4750);
    m.set_generator_offset_compensation(31000);
    m.set_current_sensor_offset_compensation(0);
    m.set_calibration_voltage(-120);
    m.set_calibration_current(35);
    m.set_generator_operating_mode(true);

    EXPECT_EQ(m.get_delay_before_measurement(), 20u);
    EXPECT_EQ(m.get_probe_signal_frequency(), 100000u);
    EXPECT_DOUBLE_EQ(m.get_probe_signal_voltage(), 6.7);
    EXPECT_EQ(m.get_measurement_num_points(), 1000u);
    EXPECT_EQ(m.get_thinning_factor(), 2u);
    EXPECT_EQ(m.get_averaging_factor(), 4u);
    EXPECT_EQ(m.get_current_sensor_mode(), (CurrentSensorMode{100, 4750, 1}));
    EXPECT_EQ(m.get_generator_offset_compensation(), 31000);
    EXPECT_EQ(m.get_current_sensor_offset_compensation(), 0);
    EXPECT_EQ(m.get_calibration_voltage(), -120);
    EXPECT_EQ(m.get_calibration_current(), 35);
    EXPECT_EQ(m.get_generator_operating_mode(), 1u);
    EXPECT_TRUE(m.check_measurer_ready());
}

TEST_F(WithEmulator, AMeasurementIsReadOutInFrames) {
    // A 1 kOhm resistor behind a 1 kOhm limiting resistor, with the zero level at 0 V: one
    // period of 100 kHz in 1000 points of 10 ns.
    control("load resistor 1000");
    // With 5 V across two equal 1 kOhm resistors, the load sees half, 2.5 V peak, and 2.5 V / 1
    // kOhm is 2.5 mA peak. This is what the checks below expect.
    m.set_probe_signal_frequency(100000);
    m.set_probe_signal_voltage(5.0);
    m.set_measurement_num_points(1000);
    m.set_thinning_factor(1);
    m.set_averaging_factor(1);
    m.set_current_sensor_mode(100, 1000);
    m.set_generator_offset_compensation(instrument_emulator::generator_zero_code(50));
    m.set_current_sensor_offset_compensation(0);

    m.launch_measurement();
    m.debug_point_formula_disable_mode(false);
    m.wait_for_the_measurement();
    // The curve is read in frames of 64 points. 1000 points need 16 frames, 16 × 64 = 1024, so 24
    // padding points follow the measured ones and only the first 1000 are checked.
    const auto curve = m.get_iv_curve(1000, 64);
    ASSERT_EQ(curve.voltages.size(), 1024u);  // whole frames
    ASSERT_EQ(curve.currents.size(), 1024u);

    const auto [vmin, vmax] = std::minmax_element(curve.voltages.begin(), curve.voltages.end());
    EXPECT_NEAR(*vmax, 2.5, 0.05);
    EXPECT_NEAR(*vmin, -2.5, 0.05);
    // Ohm's law on every point with a current worth measuring: volts / mA is kOhm.
    int checked = 0;
    for (std::size_t i = 0; i < 1000; ++i) {
        // Near a zero crossing the current is tiny and the ratio swings wildly, so points under 1
        // mA are left out.
        if (std::abs(curve.currents[i]) < 1.0) continue;
        EXPECT_NEAR(curve.voltages[i] / curve.currents[i], 1.0, 0.03) << i;
        ++checked;
    }
    // More than 400 of the 1000 points must pass the check, so the skip cannot hide a curve that
    // is flat or near zero.
    EXPECT_GT(checked, 400);
}

// At a tenth of the instrument's time, a 1 Hz curve of one period (197 points, 0.33 s) is
// ready within a 0.5 s wait, and one of 2000 points (1.24 s) is not.
TEST_F(WithEmulator, WaitForAMeasurementFollowsWhatTheRegistersAskFor) {
    control("time-scale 0.1");
    // Delay, frequency and both factors stay the same for both cases, so only the point count
    // changes how long the measurement takes.
    m.set_delay_before_measurement(1'300'000);
    m.set_probe_signal_frequency(1);
    m.set_thinning_factor(62);
    m.set_averaging_factor(8160);
    struct Case {
        int points;
        bool ready;
    };
    for (const Case c : {Case{197, true}, Case{2000, false}}) {
        SCOPED_TRACE(c.points);
        m.set_measurement_num_points(c.points);
        m.launch_measurement();
        if (c.ready) {
            EXPECT_NO_THROW(m.wait_for_the_measurement(0.5, 0.05));
        } else {
            // The 2000-point case must run past the 0.5 s wait and surface as TimeoutFailure, not
            // as a general failure.
            EXPECT_THROW(m.wait_for_the_measurement(0.5, 0.05), TimeoutFailure);
        }
    }
}

TEST_F(WithEmulator, RecordsAreWrittenAndReadBackThroughTheEeprom) {
    // Every factory record reads (2280 word reads), and the temperature calibration too.
    for (const auto& mode : mode_table()) {
        const auto p = get_params_for_mode_id(mode.mode_id);
        m.read_calibration_coefficients(p.frequency_hz, p.voltage_v, p.current_ma);
    }
    EXPECT_EQ(m.read_gen_temp_sensor_calibration_coefficients(),
              (std::pair<double, double>{1.0, 0.0}));

    // These values sit at the 16-bit unsigned and signed limits, so any truncation or sign loss on
    // the way through the EEPROM shows in the read-back. They are written at 1 Hz and at 12000000
    // Hz.
    const MDCalibrationCoefficientsSet first{65535, -32768, 32767}, last{1000, -1, 0};
    const auto reserved = [&] {
        return std::pair{m.get_word_from_eeprom(1976), m.get_word_from_eeprom(1977)};
    };
    const auto reserved_before = reserved();
    m.write_calibration_coefficients(1, 1.0, 0.5, first);
    m.write_calibration_coefficients(12000000, 2.0, 10.0, last);
    EXPECT_EQ(m.read_calibration_coefficients(1, 1.0, 0.5), first);
    EXPECT_EQ(m.read_calibration_coefficients(12000000, 2.0, 10.0), last);
    EXPECT_EQ(reserved(), reserved_before);

    // The check uses exact equality, so the pair must survive the write and read without any
    // rounding.
    m.write_gen_temp_sensor_calibration_coefficients(1.5, -2.25);
    EXPECT_EQ(m.read_gen_temp_sensor_calibration_coefficients(),
              (std::pair<double, double>{1.5, -2.25}));
}

TEST_F(WithEmulator, ButtonsAndTemperatures) {
    // The emulator's "press gray" appears as the generator button only. After
    // reset_generator_button_flag, the latched press reads false.
    control("press gray");
    control("temp blue 31");
    EXPECT_TRUE(m.check_gen_button_pressed());
    EXPECT_FALSE(m.check_rx_button_pressed());
    m.reset_generator_button_flag();
    EXPECT_FALSE(m.check_gen_button_pressed());
    EXPECT_EQ(m.get_probes_temperature().first, 31);
}

// Each injected fault must reach the caller as a RuntimeFailure with its own text. A "short 5"
// reply gives "Got 5" of the 8 expected bytes. The wrong-id message is matched by its prefix only.
TEST_F(WithEmulator, InjectedFaultsReachTheCallerAsTheirKinds) {
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {
        {"fault silent", "Correct response was not received within 0.3 s"},
        {"fault short 5", "Expected 8 bytes. Got 5"},
        {"fault wrong-id", nullptr},
        {"fault refuse 11",
         "Command 53.11. Device didn\u2019t accept the data. Sent 00.00.03.e8, got ff.ff.fc.17."},
    };
    for (const auto& c : cases) {
        control(c.fault);
        try {
            m.set_probe_signal_frequency(1000);
            // This is reached only when the write did not throw, which means the fault went
            // unnoticed.
            ADD_FAILURE() << c.fault;
        } catch (const RuntimeFailure& e) {
            if (c.message)
                EXPECT_STREQ(e.what(), c.message) << c.fault;
            else
                EXPECT_TRUE(std::string(e.what()).starts_with("Response ID (53.")) << e.what();
        }
        // The fault is cleared after the try, whether or not the write threw, so every case starts
        // from a fault-free emulator.
        control("fault none");
    }
    // A plain write must succeed after the faults, which shows the measurer recovered from every
    // one of them.
    m.set_probe_signal_frequency(1000);  // usable again

    control("unplug");
    // A vanished port is a PortFailure, a different kind from the protocol failures above.
    EXPECT_THROW(m.get_status(), PortFailure);
}

}  // namespace
}  // namespace md_measurer_lib
