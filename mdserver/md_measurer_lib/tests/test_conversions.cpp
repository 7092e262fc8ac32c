// Pure conversions between frame bytes and numbers.
#include <gtest/gtest.h>

#include "mdserver/md_measurer_lib/md_measurer_lib.hpp"
#include "mdserver/tests/support/pty_peer.hpp"

namespace md_measurer_lib {
namespace {

using testing::hex;

TEST(Conversions, DottedHexAndHexText) {
    // to_dotted_hex writes each byte as two lowercase hex digits joined by dots and keeps leading
    // zeros, so 00 0a ff becomes "00.0a.ff"; no bytes give an empty string.
    EXPECT_EQ(to_dotted_hex(hex("53 11")), "53.11");
    EXPECT_EQ(to_dotted_hex(hex("00 0a ff")), "00.0a.ff");
    EXPECT_EQ(to_dotted_hex({}), "");
    // parse_hex_text accepts dots and blanks around digit pairs and reads the digits two at a
    // time, so all four spellings give the bytes 53 11.
    for (const char* text : {"53.11", "53 11", "5311", " 53 . 11 "})
        EXPECT_EQ(parse_hex_text(text), hex("53 11")) << text;
    EXPECT_EQ(parse_hex_text("AbcD"), hex("ab cd"));
    EXPECT_TRUE(parse_hex_text("").empty());
    // An odd digit count, a separator other than a dot or blank, a non-hex digit or a 0x prefix
    // each raise ArgumentFailure.
    for (const char* bad : {"531", "53:11", "5g", "0x53"})
        EXPECT_THROW(parse_hex_text(bad), ArgumentFailure) << bad;
}

TEST(Conversions, PayloadSplitsIntoSignedPointsIgnoringATail) {
    // Each point takes four bytes: a big-endian signed 16-bit x, then y. So fc 00 is 0xfc00 =
    // 64512 − 65536 = −1024, and 01 01 is 257.
    const auto one = extract_points_from_array(hex("fc 00 01 01"));
    EXPECT_EQ(one.x, std::vector<int>{-1024});
    EXPECT_EQ(one.y, std::vector<int>{257});
    // The two trailing bytes do not make a whole point and are dropped.
    const auto tail = extract_points_from_array(hex("fc 00 01 01 12 31"));
    EXPECT_EQ(tail.x, one.x);
    EXPECT_EQ(tail.y, one.y);
    const auto two = extract_points_from_array(hex("7f ff 80 00 00 00 ff ff"));
    EXPECT_EQ(two.x, (std::vector<int>{32767, 0}));
    EXPECT_EQ(two.y, (std::vector<int>{-32768, -1}));
    EXPECT_TRUE(extract_points_from_array({}).x.empty());
}

TEST(Conversions, IntegersToAndFromData) {
    EXPECT_EQ(convert_int32_to_bytes(1000), hex("00 00 03 e8"));
    EXPECT_EQ(convert_int32_to_bytes(-1, true), hex("ff ff ff ff"));
    // Fractions are cut toward zero before the range test, so 2.9 is stored as 2.
    EXPECT_EQ(convert_int32_to_bytes(2.9), hex("00 00 00 02"));
    EXPECT_EQ(convert_int32_to_bytes(-2.9, true), hex("ff ff ff fe"));  // toward zero: -2
    EXPECT_EQ(convert_int32_to_bytes(4294967295LL), hex("ff ff ff ff"));
    EXPECT_EQ(convert_int32_to_bytes(-2147483648LL, true), hex("80 00 00 00"));
    // The unsigned range is 0 to 4294967295. −1.5 truncates to −1 and so still fails, as does
    // 1e300.
    for (const Number bad : {Number(-1), Number(4294967296LL), Number(1e300), Number(-0.5 - 1)})
        EXPECT_THROW(convert_int32_to_bytes(bad), ArgumentFailure) << bad.to_string();
    // With signed set, the range becomes −2147483648 to 2147483647, and infinity has no integer
    // value at all.
    for (const Number bad : {Number(2147483648LL), Number(-2147483649LL),
                             Number(std::numeric_limits<double>::infinity())})
        EXPECT_THROW(convert_int32_to_bytes(bad, true), ArgumentFailure) << bad.to_string();

    EXPECT_EQ(convert_bytes_to_int32(hex("ff ff ff ff")), 4294967295);
    EXPECT_EQ(convert_bytes_to_int32(hex("ff ff ff ff"), true), -1);
    // Fewer than four bytes are read as a number of that width, and the sign comes from that
    // width's top bit: ff 38 is 0xff38 = 65336 − 65536 = −200.
    EXPECT_EQ(convert_bytes_to_int32(hex("00 19")), 25);
    EXPECT_EQ(convert_bytes_to_int32(hex("ff 38"), true), -200);
    EXPECT_EQ(convert_bytes_to_int32(hex("7f ff ff ff"), true), 2147483647);
}

TEST(Conversions, AcceptanceComparesTheDataBytes) {
    EXPECT_NO_THROW(check_acceptance(hex("00 00 03 e8"), hex("00 00 03 e8"), hex("53 11")));
    try {
        // Only the data fields are compared. A mismatch raises RuntimeFailure, whose message names
        // the command ID and both data fields in dotted form.
        check_acceptance(hex("00 00 03 e8"), hex("00 00 03 e9"), hex("53 11"));
        ADD_FAILURE() << "accepted";
    } catch (const RuntimeFailure& e) {
        EXPECT_STREQ(e.what(),
                     "Command 53.11. Device didn\u2019t accept the data. Sent 00.00.03.e8, got "
                     "00.00.03.e9.");
    }
}

TEST(Conversions, RawCodesToVoltsAndMilliamperes) {
    // Voltages and currents are scaled separately: with these constants, 1500 maps to 1.5 V and
    // −250 to −2.5 mA, a factor of 1/1000 and 1/100.
    const auto iv = convert_raw_data_to_iv({1500, -3}, {-250, 7}, K_VOLTAGES, K_CURRENTS);
    ASSERT_EQ(iv.voltages.size(), 2u);
    EXPECT_NEAR(iv.voltages[0], 1.5, 1e-12);
    EXPECT_NEAR(iv.voltages[1], -0.003, 1e-12);
    EXPECT_NEAR(iv.currents[0], -2.5, 1e-12);
    EXPECT_NEAR(iv.currents[1], 0.07, 1e-12);
}

TEST(Conversions, AdcCodesAreTwelveBitTwosComplementRoundedHalfToEven) {
    const struct {
        int code;
        double volts;
    } cases[] = {{2047, 0.999512}, {2046, 0.999023},  {16, 0.007812}, {48, 0.023438},
                 {1, 0.000488},    {4095, -0.000488}, {2048, -1.0},   {0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(convert_adc_code_to_voltage(c.code), c.volts) << c.code;
    // The vector overload converts each code the same way, element by element.
    EXPECT_EQ(convert_adc_code_to_voltage(std::vector<int>{2047, 2048}),
              (std::vector<double>{0.999512, -1.0}));
}

TEST(Conversions, NumbersPrintAsPassed) {
    EXPECT_EQ(Number(1500000).to_string(), "1500000");
    EXPECT_EQ(Number(1.5).to_string(), "1.5");
    // to_string keeps the integer or floating kind the Number was built from, so 5.0 prints with
    // its decimal point.
    EXPECT_EQ(Number(5.0).to_string(), "5.0");
    EXPECT_EQ(Number(-2.9).truncated(), -2);
    // truncated yields no value for 1e19, which lies above the largest 64-bit signed integer.
    EXPECT_FALSE(Number(1e19).truncated().has_value());
}

}  // namespace
}  // namespace md_measurer_lib
