// The parts of asa-cli that decide what is sent and written, without a server.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <sstream>

#include "cli/answer_format.hpp"
#include "cli/command_line.hpp"
#include "cli/curve.hpp"
#include "cli/discovery.hpp"
#include "cli/errors.hpp"
#include "cli/members.hpp"
#include "cli/svg_plot.hpp"

namespace asa_cli {
namespace {

using typegate::List;
using typegate::Map;
using typegate::Value;

TEST(CliMembers, ValuesTakeTheTypeOfTheirMember) {
    const Method& settings = *find_method("set_settings");
    const Method& coefficients = *find_method("set_coefficients");
    struct Case {
        const Method& method;
        std::string arg;
        Value sent;
    };
    // A float member takes an integer literal as a double. An int member keeps its sign with no
    // range check here. A text member may be empty. The value is everything after the first '='. A
    // list member splits at commas, and an empty value gives an empty list.
    const Case cases[] = {
        {settings, "probe_signal_frequency=100", 100.0},  // the server refuses an int for a float
        {settings, "max_voltage=1e-3", 0.001},
        {settings, "number_points=512", 512},
        {settings, "number_points=-1", -1},  // the server's check answers for bounds
        {settings, "current_model_type=Resistor", "Resistor"},
        {settings, "current_model_type=", ""},
        {settings, "trigger_mode=a=b", "a=b"},
        {coefficients, "max_current_list=0.5,5", List{0.5, 5.0}},
        {coefficients, "limit_mode_list=1,0,2", List{1, 0, 2}},
        {coefficients, "sense_mode_list=", List{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // Each argument alone yields a Map of exactly one member, whose value is compared with the
        // one in the case.
        const Map members = parse_members(c.method, {c.arg});
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members.entries.front().value, c.sent);
    }
}

TEST(CliMembers, WrongInputIsAUsageErrorNamingTheProblem) {
    const Method& settings = *find_method("set_settings");
    struct Case {
        const Method& method;
        std::string arg;
        std::string message;
    };
    // 3000000000 lies above 2147483647, the largest 32-bit int. An empty element between two
    // commas is refused like any other value that is not an integer.
    const Case cases[] = {
        {settings, "number_points=1.5", "number_points (int): '1.5' is not an integer"},
        {settings, "number_points=3000000000",
         "number_points (int): 3000000000 is outside the 32-bit range"},
        {settings, "max_voltage=five", "max_voltage (float): 'five' is not a number"},
        {settings, "max_voltage=inf", "max_voltage (float): 'inf' is not a finite number"},
        {settings, "frequency=5",
         "set_settings has no member 'frequency'; its members: desc_frequency, "},
        {settings, "number_points", "'number_points' is not key=value"},
        {*find_method("get_ivc"), "a=1", "get_ivc takes no members"},
        {*find_method("set_coefficients"), "limit_mode_list=1,,2",
         "limit_mode_list (list of ints, comma-separated): '' is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        try {
            parse_members(c.method, {c.arg});
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // Only the start of the message is compared, so the full member list after
            // "desc_frequency, " and the tail of the list error need not be spelled out.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST(CliMembers, MergeKeepsTheServersValuesInTableOrderWithoutTheStatusPair) {
    const Method& settings = *find_method("set_settings");
    Map current;
    current.set("trigger_mode", "Auto")
        .set("number_points", 512)
        .set("max_voltage", 1.0)
        .set("status_code", 0);
    Map changes;
    changes.set("max_voltage", 5.0);
    // The result follows the order of the set_settings member table (number_points, max_voltage,
    // trigger_mode), not the server's order. It takes max_voltage from the changes and drops
    // status_code.
    const Map merged = merge_members(settings, current, changes);
    Map expected;
    expected.set("number_points", 512).set("max_voltage", 5.0).set("trigger_mode", "Auto");
    EXPECT_EQ(merged, expected);
}

TEST(CliCommandLine, FormsAndOptions) {
    // Options may follow the positionals; --timeout=2.5 is read in seconds, giving 2500 ms.
    const auto inv = parse_command_line(
        {"10.0.0.5", "call", "set_settings", "max_voltage=5", "--json", "--timeout=2.5"});
    EXPECT_EQ(inv.host, "10.0.0.5");
    EXPECT_EQ(inv.command, "call");
    EXPECT_EQ(inv.positionals, (std::vector<std::string>{"set_settings", "max_voltage=5"}));
    EXPECT_TRUE(inv.flag("json"));
    EXPECT_EQ(inv.seconds("timeout", {}), std::chrono::milliseconds{2500});

    // discover takes no host, and a repeated --to keeps every value in order.
    const auto disc = parse_command_line({"discover", "--to", "a", "--to", "b"});
    EXPECT_EQ(disc.values("to"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(parse_command_line({"measure", "--help"}).help);
    // --help is honoured even when only a host precedes it, and --version alone suffices.
    EXPECT_TRUE(parse_command_line({"host", "--help"}).help);
    EXPECT_TRUE(parse_command_line({"--version"}).version);
}

TEST(CliCommandLine, MistakesAreUsageErrors) {
    // Each argument list must be refused. The cases run from no arguments at all and a host
    // without a command to an unknown command, call without a host, a flag given a value and an
    // option placed before the host.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"10.0.0.5"},
        {"10.0.0.5", "discover"},
        {"10.0.0.5", "frobnicate"},
        {"call", "get_ivc"},
        {"10.0.0.5", "call", "get_ivc", "--svg", "x.svg"},
        {"10.0.0.5", "measure", "--csv"},
        {"10.0.0.5", "call", "get_ivc", "--json=yes"},
        {"--json", "10.0.0.5", "call", "get_ivc"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_THROW(parse_command_line(args), UsageError);
    }
    // This line parses, and the bad option values only throw when read: an interval of 0 seconds
    // and a count of "x".
    const auto inv = parse_command_line({"h", "watch", "--interval", "0", "--count", "x"});
    EXPECT_THROW(inv.seconds("interval", {}), UsageError);
    EXPECT_THROW(inv.number("count", 1, 10, 0), UsageError);
}

// Members keep insertion order. The integer stays 512, while doubles keep a decimal point or an
// exponent. NaN becomes null, since JSON has no NaN. The quote, backslash and newline are escaped.
TEST(CliAnswerFormat, JsonKeepsOrderTypesAndEscapes) {
    Map answer;
    answer.set("current", List{0.0, -1.5, 1e-05})
        .set("number_points", 512)
        .set("status_msg", "a \"quoted\"\\ line\n")
        .set("nan", std::nan(""))
        .set("flag", true);
    EXPECT_EQ(
        to_json(answer),
        R"({"current": [0.0, -1.5, 1e-05], "number_points": 512, "status_msg": "a \"quoted\"\\ line\n", )"
        R"("nan": null, "flag": true})");
}

TEST(CliAnswerFormat, TextNamesStatusCodesAndCountsLists) {
    Map answer;
    answer.set("voltage", List{0.5, 1.0})
        .set("status_code", -3)
        .set("status_msg", "Value less than minimum");
    std::ostringstream out;
    write_text(answer, out);
    // Lists are prefixed with their length, and a status code is followed by its name in
    // parentheses.
    EXPECT_EQ(out.str(),
              "voltage: (2 values) 0.5, 1.0\nstatus_code: -3 (ASA_VALUE_ERROR)\nstatus_msg: Value "
              "less than minimum\n");
}

TEST(CliCurveFiles, CsvHasAHeaderAndOneLinePerPoint) {
    std::ostringstream out;
    write_csv(Curve{{-1.0, 0.5}, {-0.25, 0.000125}}, out);
    // Columns are voltage then current, and whole doubles still keep a decimal point, as in -1.0.
    EXPECT_EQ(out.str(), "voltage_V,current_mA\n-1.0,-0.25\n0.5,0.000125\n");
}

TEST(CliCurveFiles, AnswersWithUnequalOrMissingArraysAreServerFailures) {
    // One current but no voltage, or no arrays at all, must be refused rather than produce a
    // curve.
    Map unequal;
    unequal.set("current", List{1.0}).set("voltage", List{});
    EXPECT_THROW(curve_from_answer(unequal), ServerFailure);
    EXPECT_THROW(curve_from_answer(Map{}), ServerFailure);
}

TEST(CliSvgPlot, AxesAreRoundAndCoverTheData) {
    struct Case {
        double min, max, low, high, step;
    };
    // For -0.97..0.99, rough is 0.245 and power 0.1; 2.5 times 0.1 is the first multiplier to
    // reach it, and the ends round out to -1 and 1. For -2..2, rough 0.5 equals 5 times 0.1, so
    // the step is 0.5 with no widening.
    const Case cases[] = {
        {-0.97, 0.99, -1.0, 1.0, 0.25},         {0, 0, -1, 1, 0.25}, {-5.1, 4.2, -6, 6, 2},
        {0.0012, 0.0047, 0.001, 0.005, 0.0005}, {-2, 2, -2, 2, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        const Axis a = nice_axis(c.min, c.max);
        EXPECT_NEAR(a.low, c.low, 1e-12);
        EXPECT_NEAR(a.high, c.high, 1e-12);
        EXPECT_NEAR(a.step, c.step, 1e-12);
    }
    const Axis a = nice_axis(-0.97, 0.99);
    // The nine ticks of -1..1 by 0.25 put 0 at index 4 and -0.75 at index 1, and step 0.25 asks
    // for two decimals.
    EXPECT_EQ(a.label(a.ticks()[4]), "0.00");
    EXPECT_EQ(a.label(a.ticks()[1]), "-0.75");
}

TEST(CliSvgPlot, DocumentIsWellFormedWithOnePointPerSampleAndLabelledAxes) {
    Curve curve;
    for (int i = 0; i < 300; ++i) {
        curve.voltage.push_back(std::sin(i * 0.05));
        curve.current.push_back(0.5 * std::cos(i * 0.05));
    }
    std::ostringstream out;
    // The title's markup characters must come back as text once the document is parsed, which only
    // holds if they were escaped.
    write_svg(curve, "IV-curve <&>", "1000 Hz", out);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.str().c_str())) << out.str();
    const auto polyline = doc.select_node("//polyline[@class='ivc']").node();
    std::istringstream points(polyline.attribute("points").value());
    int count = 0;
    // Points are counted as whitespace-separated tokens, one per sample.
    for (std::string point; points >> point;) ++count;
    EXPECT_EQ(count, 300);
    std::string texts;
    for (const auto& t : doc.select_nodes("//text"))
        texts += std::string(t.node().child_value()) + "|";
    EXPECT_NE(texts.find("Voltage, V|"), std::string::npos);
    EXPECT_NE(texts.find("Current, mA|"), std::string::npos);
    EXPECT_NE(texts.find("IV-curve <&>|"), std::string::npos);
}

TEST(CliDiscovery, RequestNamesThePortAndOnlyTheExactAnswerCounts) {
    // The request is the fixed word, a space and the port in decimal.
    EXPECT_EQ(discovery_request(40000), "DISCOVER_BOXMASTER_REQUEST 40000");
    EXPECT_TRUE(is_discovery_answer("DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00"));
    // 45 characters is the length of the accepted answer above. A trailing newline, the word alone
    // or an empty datagram is refused.
    EXPECT_EQ(DISCOVERY_ANSWER.size(), 45u);
    for (const char* other :
         {"DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00\n", "DISCOVER_BOXMASTER_RESPONSE", ""})
        EXPECT_FALSE(is_discovery_answer(other)) << other;
}

}  // namespace
}  // namespace asa_cli
