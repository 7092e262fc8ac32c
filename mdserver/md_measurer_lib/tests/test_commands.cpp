// The command set's exact frames, decodings and failures, against a scripted instrument.
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "mdserver/md_measurer_lib/md_measurer_lib.hpp"
#include "scripted_instrument.hpp"

namespace md_measurer_lib {
namespace {

using testing::ScriptedInstrument;

// A short response time, so a request the instrument leaves unanswered fails quickly, as in the
// fall_silent case below.
constexpr double SHORT_RESPONSE_S = 0.3;

class Commands : public ::testing::Test {
protected:
    // Declared before m, so the pseudo-terminal exists when m opens its device, since members are
    // initialized in declaration order.
    ScriptedInstrument instrument;
    ASAMeasurer m{instrument.device(), BAUDRATE, SHORT_RESPONSE_S};

    // Returns the message of the Failure the call throws, or "no failure", so a test can compare
    // exact texts; exceptions of other types pass through.
    template <class Call>
    std::string failure_of(Call call) {
        try {
            call();
        } catch (const Failure& e) {
            return e.what();
        }
        return "no failure";
    }
};

// Formats through fmt with fmt/ranges.h included, so tuples print as (100, 1000, 1) and bools as
// true or false.
template <class T>
std::string text(const T& value) {
    return fmt::format("{}", value);
}

// JsonValue is a variant, and visit formats whichever alternative it holds.
std::string text(const JsonValue& value) {
    return std::visit([](const auto& v) { return fmt::format("{}", v); }, value);
}

// One row of the frame table. Its replies are queued in order before run; requests beyond them get
// echoes, and an empty result means the call returns nothing.
struct FrameCase {
    const char* call;
    std::function<std::string(ASAMeasurer&)> run;
    std::vector<std::string> sent;     // frames the call must send, in order
    std::vector<std::string> replies;  // reply DATAs; echo when none
    std::string result;                // the call's result as text; "" for none
};

// CALL makes the expression the row's label and builds a runner that returns m.expr as text, while
// DO runs a call for its effect and yields an empty string to compare with result "".
#define CALL(expr) #expr, [](ASAMeasurer & m) { return text(m.expr); }
#define DO(expr) \
#expr, [](ASAMeasurer& m) { m.expr; return std::string(); }

TEST_F(Commands, SendTheirFramesAndDecodeTheReplies) {
    const FrameCase cases[] = {
        // 01 control flags: no accept test, the reply's DATA is ignored.
        {DO(launch_measurement()), {"53.01.00.00.00.01.55.66"}, {"ff.ff.ff.ff"}, ""},
        {DO(launch_measurement(true)), {"53.01.00.00.00.05.55.66"}, {"00.00.00.00"}, ""},
        {DO(launch_calibration()), {"53.01.00.00.00.03.55.66"}, {"00.00.00.00"}, ""},
        // The source never sets the start flag (bit 0).
        {DO(set_norm_tablesource(NORM_TABLE_SOURCE_EEPROM)),
         {"53.01.00.04.00.04.55.66"},
         {"00.00.00.00"},
         ""},
        {DO(set_norm_tablesource(NORM_TABLE_SOURCE_MCU)),
         {"53.01.00.04.00.00.55.66"},
         {"00.00.00.00"},
         ""},
        // 02 status resets and status word 80 00 00 06: ready, both buttons, not measured.
        {DO(reset_measurement_ready_flag()), {"53.02.00.00.00.01.55.66"}, {"00.00.00.00"}, ""},
        {DO(reset_generator_button_flag()), {"53.02.00.00.00.02.55.66"}, {"00.00.00.00"}, ""},
        {DO(reset_measurer_button_flag()), {"53.02.00.00.00.04.55.66"}, {"00.00.00.00"}, ""},
        {CALL(get_status()), {"47.02.11.22.33.44.55.66"}, {"80.00.00.06"}, "2147483654"},
        {CALL(check_measurement_readiness()),
         {"47.02.11.22.33.44.55.66"},
         {"80.00.00.06"},
         "false"},
        {CALL(check_gen_button_pressed()), {"47.02.11.22.33.44.55.66"}, {"80.00.00.06"}, "true"},
        {CALL(check_rx_button_pressed()), {"47.02.11.22.33.44.55.66"}, {"80.00.00.06"}, "true"},
        {CALL(check_measurer_ready()), {"47.02.11.22.33.44.55.66"}, {"80.00.00.06"}, "true"},
        {CALL(check_measurer_ready()), {"47.02.11.22.33.44.55.66"}, {"00.00.00.01"}, "false"},
        {DO(reset_device()), {"53.03.00.00.00.01.55.66"}, {"00.00.00.00"}, ""},
        // 04 generator mode: flag in the high half, value in the low half.
        {DO(set_generator_operating_mode(true)), {"53.04.00.01.00.01.55.66"}, {"00.00.00.00"}, ""},
        {DO(set_generator_operating_mode(false)), {"53.04.00.01.00.00.55.66"}, {"00.00.00.00"}, ""},
        {CALL(get_generator_operating_mode()), {"47.04.11.22.33.44.55.66"}, {"00.00.00.01"}, "1"},
        // 11, 12: frequency, amplitude in tenths of a volt.
        {DO(set_probe_signal_frequency(1000)), {"53.11.00.00.03.e8.55.66"}, {}, ""},
        {DO(set_probe_signal_frequency(12000000.9)), {"53.11.00.b7.1b.00.55.66"}, {}, ""},
        {CALL(get_probe_signal_frequency()), {"47.11.11.22.33.44.55.66"}, {"00.00.03.e8"}, "1000"},
        {DO(set_probe_signal_voltage(6.7)), {"53.12.00.00.00.43.55.66"}, {"00.00.00.43"}, ""},
        {CALL(get_probe_signal_voltage()), {"47.12.11.22.33.44.55.66"}, {"00.00.00.43"}, "6.7"},
        // 13, 14: the two resistors; the amplifier mode is never sent and reads as 1.
        {DO(set_current_sensor_mode(100, 1000, 7)),
         {"53.13.00.00.00.64.55.66", "53.14.00.00.03.e8.55.66"},
         {},
         ""},
        {CALL(get_current_sensor_mode()),
         {"47.13.11.22.33.44.55.66", "47.14.11.22.33.44.55.66"},
         {"00.00.00.64", "00.00.03.e8"},
         "(100, 1000, 1)"},
        // 15 to 18: two's complement.
        {DO(set_vga_gain_coefficient(-1)), {"53.15.ff.ff.ff.ff.55.66"}, {}, ""},
        {CALL(get_vga_gain_coefficient()), {"47.15.11.22.33.44.55.66"}, {"ff.ff.ff.fe"}, "-2"},
        {DO(set_generator_offset_compensation(40000)), {"53.16.00.00.9c.40.55.66"}, {}, ""},
        {CALL(get_generator_offset_compensation()),
         {"47.16.11.22.33.44.55.66"},
         {"00.00.9c.40"},
         "40000"},
        {DO(set_vga_offset_compensation(-5)), {"53.17.ff.ff.ff.fb.55.66"}, {}, ""},
        {CALL(get_vga_offset_compensation()), {"47.17.11.22.33.44.55.66"}, {"ff.ff.ff.fb"}, "-5"},
        {DO(set_current_sensor_offset_compensation(0)), {"53.18.00.00.00.00.55.66"}, {}, ""},
        {CALL(get_current_sensor_offset_compensation()),
         {"47.18.11.22.33.44.55.66"},
         {"80.00.00.00"},
         "-2147483648"},
        // 21 to 30: sampling.
        {DO(set_discretization_frequency(1200000)), {"53.21.00.12.4f.80.55.66"}, {}, ""},
        {CALL(get_discretization_frequency()),
         {"47.21.11.22.33.44.55.66"},
         {"00.12.4f.80"},
         "1200000"},
        {DO(set_measurement_num_points(100)), {"53.22.00.00.00.64.55.66"}, {}, ""},
        {CALL(get_measurement_num_points()), {"47.22.11.22.33.44.55.66"}, {"00.00.00.64"}, "100"},
        {DO(set_frame_size(64)), {"53.23.00.00.00.40.55.66"}, {}, ""},
        {CALL(get_frame_size()), {"47.23.11.22.33.44.55.66"}, {"00.00.00.40"}, "64"},
        {DO(set_averaging_factor(4)), {"53.24.00.00.00.04.55.66"}, {}, ""},
        {CALL(get_averaging_factor()), {"47.24.11.22.33.44.55.66"}, {"00.00.00.04"}, "4"},
        {DO(set_strobe_period(2)), {"53.25.00.00.00.02.55.66"}, {}, ""},
        {CALL(get_strobe_period()), {"47.25.11.22.33.44.55.66"}, {"00.00.00.02"}, "2"},
        {DO(set_strobe_shift(500)), {"53.26.00.00.01.f4.55.66"}, {}, ""},
        {CALL(get_strobe_shift()), {"47.26.11.22.33.44.55.66"}, {"00.00.01.f4"}, "500"},
        {DO(set_thinning_factor(3)), {"53.27.00.00.00.03.55.66"}, {}, ""},
        {CALL(get_thinning_factor()), {"47.27.11.22.33.44.55.66"}, {"00.00.00.03"}, "3"},
        {DO(set_periodic_average_num_periods(1)), {"53.28.00.00.00.01.55.66"}, {}, ""},
        {CALL(get_periodic_average_num_periods()),
         {"47.28.11.22.33.44.55.66"},
         {"00.00.00.01"},
         "1"},
        {DO(set_delay_before_measurement(20.9)), {"53.30.00.00.00.14.55.66"}, {}, ""},
        {CALL(get_delay_before_measurement()),
         {"47.30.11.22.33.44.55.66"},
         {"ff.ff.ff.ff"},
         "4294967295"},
        // 41, 51 to 53: temperatures and identification.
        {CALL(get_probes_temperature()), {"47.41.11.22.33.44.55.66"}, {"00.19.00.1e"}, "(25, 30)"},
        {CALL(get_hardware_version()), {"47.51.11.22.33.44.55.66"}, {"07.01.02.03"}, "(1, 2, 3)"},
        {CALL(get_serial_number()), {"47.52.11.22.33.44.55.66"}, {"00.01.00.00"}, "65536"},
        {CALL(get_firmware_version()), {"47.53.11.22.33.44.55.66"}, {"ff.04.05.06"}, "(4, 5, 6)"},
        // 60, 61, 83: EEPROM.
        {DO(clear_eeprom(0)), {"53.60.00.00.00.00.55.66"}, {}, ""},
        {DO(set_word_to_eeprom(1970, 18)), {"53.61.07.b2.00.12.55.66"}, {}, ""},
        {CALL(get_word_from_eeprom(8100)), {"47.61.1f.a4.00.00.55.66"}, {"1f.a4.00.7f"}, "127"},
        {DO(set_current_sensor_offset_compensation_to_eeprom(-3)),
         {"53.83.ff.ff.ff.fd.55.66"},
         {},
         ""},
        {CALL(get_current_sensor_offset_compensation_from_eeprom()),
         {"47.83.11.22.33.44.55.66"},
         {"ff.ff.ff.fd"},
         "-3"},
        // 90, 91: calibration codes.
        {DO(set_calibration_voltage(100)), {"53.90.00.00.00.64.55.66"}, {}, ""},
        {CALL(get_calibration_voltage()), {"47.90.11.22.33.44.55.66"}, {"00.00.00.64"}, "100"},
        {DO(set_calibration_current(-100)), {"53.91.ff.ff.ff.9c.55.66"}, {}, ""},
        {CALL(get_calibration_current()), {"47.91.11.22.33.44.55.66"}, {"ff.ff.ff.9c"}, "-100"},
        // F2, F5: debug switches, no accept test.
        {DO(debug_point_formula_disable_mode(false)),
         {"53.f2.00.00.00.00.55.66"},
         {"ff.ff.ff.ff"},
         ""},
        {DO(debug_read_from_memory_mode(true)), {"53.f5.00.00.00.01.55.66"}, {"ff.ff.ff.ff"}, ""},
        // Generic commands.
        {CALL(get_json_command("47 11", DEFAULT_C_FIELD, "dec")),
         {"47.11.11.22.33.44.55.66"},
         {"00.00.03.e8"},
         "1000"},
        {CALL(get_json_command("47.11")),
         {"47.11.11.22.33.44.55.66"},
         {"00.00.03.e8"},
         "00.00.03.e8"},
        {CALL(get_json_command("4715", "55 66", "dec", true)),
         {"47.15.11.22.33.44.55.66"},
         {"ff.ff.ff.ff"},
         "-1"},
        {DO(set_json_command("53.11", 1000, DEFAULT_C_FIELD, "dec")),
         {"53.11.00.00.03.e8.55.66"},
         {},
         ""},
        {DO(set_json_command("53 15", -2, "55.66", "dec", true)),
         {"53.15.ff.ff.ff.fe.55.66"},
         {},
         ""},
        {DO(set_json_command("5311", "00 00 03 e8", "aa bb")), {"53.11.00.00.03.e8.aa.bb"}, {}, ""},
    };
    // Every row starts from an empty script and an empty request log, so one row's frames and
    // replies cannot leak into the next.
    for (const auto& c : cases) {
        instrument.clear();
        // Each reply is scripted on its own; a row with fewer replies than frames gets echoes for
        // the rest, and a row with none gets echoes throughout.
        for (const auto& r : c.replies) instrument.script({r});
        std::string result;
        try {
            result = c.run(m);
        } catch (const Failure& e) {
            ADD_FAILURE() << c.call << ": " << e.what();
            continue;
        }
        // Comparing the whole list checks the frames, their order, and that nothing extra was
        // sent.
        EXPECT_EQ(instrument.sent(), c.sent) << c.call;
        EXPECT_EQ(result, c.result) << c.call;
    }
}

// With the accept test, a reply whose DATA differs from the sent DATA is a RuntimeFailure whose
// message shows both.
TEST_F(Commands, RefusedValueIsARuntimeFailureAndStopsTheSequence) {
    instrument.script({"00.00.03.e9"});
    EXPECT_EQ(
        failure_of([&] { m.set_probe_signal_frequency(1000); }),
        "Command 53.11. Device didn\u2019t accept the data. Sent 00.00.03.e8, got 00.00.03.e9.");
    EXPECT_THROW(
        {
            instrument.script({"00.00.00.00"});
            m.set_probe_signal_frequency(1000);
        },
        RuntimeFailure);

    instrument.clear();
    instrument.script({"00.00.00.63"});
    // The refused first register stops set_current_sensor_mode before register 14 is sent, hence
    // only one frame.
    EXPECT_THROW(m.set_current_sensor_mode(100, 1000), RuntimeFailure);
    EXPECT_EQ(instrument.sent(), std::vector<std::string>{"53.13.00.00.00.64.55.66"});

    instrument.clear();
    instrument.script({"00.00.03.e9"});
    // The generic set command with dec encoding applies the same accept test.
    EXPECT_THROW(m.set_json_command("53 11", 1000, DEFAULT_C_FIELD, "dec"), RuntimeFailure);
}

// Each call must fail its argument check before any frame goes out; the single empty-log check
// after the loop covers all rows at once.
TEST_F(Commands, ValuesThatDoNotFitAreArgumentFailuresAndSendNothing) {
    const struct {
        const char* call;
        std::function<void()> run;
    } cases[] = {
        {"u32 below 0", [&] { m.set_probe_signal_frequency(-1); }},
        {"u32 above 2^32-1", [&] { m.set_measurement_num_points(4294967296LL); }},
        {"s32 above 2^31-1", [&] { m.set_vga_gain_coefficient(2147483648LL); }},
        {"s32 below -2^31", [&] { m.set_calibration_current(-2147483649.0); }},
        {"not a number", [&] { m.set_calibration_voltage(std::nan("")); }},
        {"EEPROM address beyond 16 bits", [&] { m.set_word_to_eeprom(65536, 0); }},
        {"EEPROM word beyond 16 bits", [&] { m.set_word_to_eeprom(1970, 65536); }},
        {"EEPROM read address below 0", [&] { m.get_word_from_eeprom(-1); }},
        {"frame number too big", [&] { get_frame(m, 65536, 1); }},
        {"frame too big", [&] { get_frame(m, 0, 16384); }},
        {"negative frame number", [&] { get_frame(m, -1, 1); }},
        {"frame size 0", [&] { m.get_iv_curve(10, 0); }},
        {"odd hex text", [&] { m.get_json_command("47 1"); }},
        {"not hex", [&] { m.get_json_command("47 1x"); }},
        {"ID of 3 bytes", [&] { m.get_json_command("47 11 00"); }},
        {"integer DATA needs dec", [&] { m.set_json_command("53 11", 1000); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.run(), ArgumentFailure) << c.call;
    EXPECT_TRUE(instrument.sent().empty());

    // 16384 is the first refused frame size and 65536 the first refused frame number, each one
    // above the limit that the message quotes.
    EXPECT_EQ(failure_of([&] { get_frame(m, 0, 16384); }),
              "Incorrect num_points - 16384. Should be less than 16383");
    EXPECT_EQ(failure_of([&] { get_frame(m, 65536, 1); }),
              "Incorrect frame_number - 65536. Should be less than 65535");
}

// 65 points at 64 per frame needs (65 - 1) / 64 + 1 = 2 frames, each read whole, so the curve
// holds 128 points rather than 65.
TEST_F(Commands, IVCurveIsReadInWholeFrames) {
    const auto curve = m.get_iv_curve(65, 64);
    // Readout DATA is the frame number in the high half and 64 * 4 = 256 = 0x0100 bytes in the low
    // half.
    EXPECT_EQ(instrument.sent(),
              (std::vector<std::string>{"41.01.00.00.01.00.55.66", "41.01.00.01.01.00.55.66"}));
    ASSERT_EQ(curve.voltages.size(), 128u);
    ASSERT_EQ(curve.currents.size(), 128u);
    // Frame 1, point 5: codes 1005 and -5, i.e. 1.005 V and -0.05 mA.
    EXPECT_DOUBLE_EQ(curve.voltages[64 + 5], ScriptedInstrument::voltage_code(1, 5) * 0.001);
    EXPECT_DOUBLE_EQ(curve.currents[64 + 5], ScriptedInstrument::current_code(1, 5) * 0.01);

    instrument.clear();
    // With two arguments, get_frame returns the codes unconverted: point 7 of frame 3 is 1000 * 3
    // + 7 = 3007 for voltage and -7 for current.
    const auto codes = get_frame(m, 3, 64);
    EXPECT_EQ(instrument.sent(), std::vector<std::string>{"41.01.00.03.01.00.55.66"});
    ASSERT_EQ(codes.voltages.size(), 64u);
    EXPECT_EQ(codes.voltages[7], 3007);
    EXPECT_EQ(codes.currents[7], -7);

    instrument.clear();
    // Zero points means zero frames, so nothing is sent and the curve is empty.
    EXPECT_TRUE(m.get_iv_curve(0, 64).voltages.empty());
    EXPECT_TRUE(instrument.sent().empty());

    // The largest frame: 16383 points, 65532 payload bytes in one reply.
    EXPECT_EQ(get_frame(m, 0, MAX_FRAME_POINTS).currents.size(), 16383u);
}

TEST_F(Commands, ReadoutEchoMustMatchAndAFailingFrameFailsTheCurve) {
    // The instrument answers frame 1 with the DATA of frame 2 (and its payload).
    instrument.script({"00.00.01.00", "00.02.01.00"});
    // Frame 0 gets the echo it expects, while frame 1 gets frame 2's DATA, so the curve fails at
    // its second frame after two requests.
    EXPECT_EQ(failure_of([&] { m.get_iv_curve(128, 64); }),
              "Command 41.01. Wrong response data: sent: 00.01.01.00; got: 00.02.01.00. Should be "
              "the same");
    EXPECT_EQ(instrument.sent().size(), 2u);
}

TEST_F(Commands, WaitForTheMeasurementCountsPausesNotTheClock) {
    instrument.script({"80.00.00.00", "80.00.00.00", "80.00.00.01"});
    m.wait_for_the_measurement();
    EXPECT_EQ(instrument.sent().size(), 3u);

    // Ten pauses of 0.1 s sum to just below 1.0 in double precision, so the wait gives up
    // after the eleventh pause, having read the status eleven times.
    instrument.clear();
    // More statuses than the wait can use, so it ends by timeout rather than by running out of
    // script.
    for (int i = 0; i < 20; ++i) instrument.script({"80.00.00.00"});
    try {
        m.wait_for_the_measurement(1.0, 0.1);
        ADD_FAILURE() << "no timeout";
    } catch (const TimeoutFailure& e) {
        // The timeout is printed through typegate::format_number, which renders one second as 1.0.
        EXPECT_STREQ(e.what(), "Measurement was not completed in 1.0 s.");
    }
    EXPECT_EQ(instrument.sent().size(), 11u);

    // A status read that fails ends the wait at once with its own failure.
    instrument.clear();
    // No reply to the first status read: its RuntimeFailure propagates out of the wait without a
    // pause or a retry, hence a single request.
    instrument.fall_silent();
    EXPECT_THROW(m.wait_for_the_measurement(), RuntimeFailure);
    EXPECT_EQ(instrument.sent().size(), 1u);
}

}  // namespace
}  // namespace md_measurer_lib
