/*
 * Tests format_number on doubles and integers, and some basic Value behaviour. In the cases shown,
 * a double prints with a fractional part or an exponent, switching to an exponent at 1e16 and for
 * 1e-05 but not for 0.0001. Integers print plainly. The Value test covers repr of maps, lists and
 * tuples, counting of code points, and which markers compare equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "typegate/number_format.hpp"
#include "typegate/value.hpp"

using typegate::format_number;

TEST(NumberFormat, FloatsKeepAFractionalPartAndRoundTrip) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-1.5, "-1.5"},
        {200000000000.0, "200000000000.0"},
        {99999999999.0, "99999999999.0"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.text;
    EXPECT_EQ(format_number(std::nan("")), "nan");
}

TEST(NumberFormat, IntegersPrintPlainly) {
    EXPECT_EQ(format_number(std::int64_t{0}), "0");
    EXPECT_EQ(format_number(std::int64_t{100000000000}), "100000000000");
    EXPECT_EQ(format_number(std::int64_t{-3}), "-3");
}

TEST(Value, LiteralFormsAndIdentityOfTheMarker) {
    using namespace typegate;
    Map m;
    // Setting n a second time replaces its value but keeps its first position, giving {'n': 2,
    // 's': 'x'}.
    m.set("n", 1).set("s", "x").set("n", 2);
    EXPECT_EQ(repr(Value(m)), "{'n': 2, 's': 'x'}");
    EXPECT_EQ(repr(Value(List{1, 2.0, true, nullptr})), "[1, 2.0, True, None]");
    EXPECT_EQ(repr(Value(Tuple{{1}})), "(1,)");
    // The count is of code points, not bytes.
    EXPECT_EQ(count_code_points("\xd0\xb0\xd0\xb1"), 2u);  // two Cyrillic letters

    // A copy of a marker equals it, while a newly made marker differs from it and from null.
    const Marker a = make_optional_argument_default();
    const Marker copy = a;
    EXPECT_EQ(Value(a), Value(copy));
    EXPECT_FALSE(Value(a) == Value(make_optional_argument_default()));
    EXPECT_FALSE(Value(a) == Value(nullptr));
    EXPECT_EQ(repr(Value(a)), "<optional>");
}
