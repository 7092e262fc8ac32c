// The codec against documents written and read by Python's xmlrpc.client.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "python_runner.hpp"
#include "typegate/number_format.hpp"
#include "xmlrpc/errors.hpp"
#include "xmlrpc/messages.hpp"
#include "xmlrpc/scalar_text.hpp"
#include "xmlrpc/value_codec.hpp"

namespace {

using typegate::Value;

// Pairs a Python expression with the repr that typegate should give after our codec parses
// Python's encoding of it. The two differ where XML-RPC loses a distinction, as when a tuple comes
// back as a list.
struct PythonValue {
    const char* python;    // expression Python's client sends as the only parameter
    std::string expected;  // the value we read, in typegate's literal form
};

// What Python's client writes for each expression, as base64 lines (documents span lines).
std::vector<std::string> python_calls(const std::vector<PythonValue>& cases) {
    // Each expression becomes a one-element params tuple for a method named probe, and allow_none
    // lets Python write None instead of refusing it. Base64 keeps each document on one output
    // line, so line i of the output belongs to case i.
    std::string script = "import base64, datetime, xmlrpc.client as x\n";
    for (const auto& c : cases)
        script += std::string("print(base64.b64encode(x.dumps((") + c.python +
                  ",), 'probe', allow_none=True).encode()).decode())\n";
    return asa_test::lines_of(asa_test::run_python(script));
}

// Undoes the base64 wrapping from python_calls with the codec's own base64 reader and takes its
// data as the raw XML document.
std::string decoded(const std::string& base64_line) {
    return xmlrpc::parse_base64(base64_line).data;
}

// What Python's client reads from each of our documents, one repr per line.
std::vector<std::string> python_reads(const std::vector<std::string>& documents) {
    // Our documents reach Python as base64 string literals, so quotes, newlines or markup in them
    // cannot break the generated script.
    std::string script = "import base64, xmlrpc.client as x\ndocs = [\n";
    for (const auto& doc : documents) script += "  '" + xmlrpc::format_base64({doc}) + "',\n";
    // With use_builtin_types, Python returns bytes and datetime instead of its wrapper classes,
    // and [0][0] takes the first value of the params tuple. A fault document raises instead, and
    // its code and repr'd string are printed on one line in a fixed form.
    script +=
        "]\n"
        "for d in docs:\n"
        "    try:\n"
        "        print(repr(x.loads(base64.b64decode(d), use_builtin_types=True)[0][0]))\n"
        "    except x.Fault as f:\n"
        "        print('Fault', f.faultCode, repr(f.faultString))\n";
    return asa_test::lines_of(asa_test::run_python(script));
}

// Runs the round trip from Python to us. Every case is encoded in one Python run, then each
// document is parsed and its single parameter is compared by repr.
TEST(Codec, ReadsEveryValueAsPythonsClientWritesIt) {
    // The cases cover the smallest i4 value, doubles in both decimal and exponent layouts,
    // infinities, strings that need escaping, non-ASCII text, None, bytes with zero bytes, a naive
    // datetime and nested containers. The dict case expects 'b' before 'a', so members must keep
    // the order in which they were written.
    const std::vector<PythonValue> cases = {
        {"42", "42"},
        {"-2147483648", "-2147483648"},
        {"True", "True"},
        {"False", "False"},
        {"1e-06", "1e-06"},
        {"-1.5", "-1.5"},
        {"100.0", "100.0"},
        {"99999999999.0", "99999999999.0"},
        {"1e+100", "1e+100"},
        {"float('inf')", "inf"},
        {"float('-inf')", "-inf"},
        {"'plain'", "'plain'"},
        {"''", "''"},
        {"'  '", "'  '"},
        {"'<a & b> \"q\"'", "'<a & b> \"q\"'"},
        {"'line\\nbreak\\ttab'", "'line\\nbreak\\ttab'"},
        {"'Привет, µ ☃'", "'Привет, µ ☃'"},
        {"None", "None"},
        {"b'\\x00\\xffab'", "b'\\x00\\xffab'"},
        {"b''", "b''"},
        {"x.Binary(b'z' * 100)", "b'" + std::string(100, 'z') + "'"},
        {"datetime.datetime(2024, 1, 2, 3, 4, 5)", "datetime(2024-01-02T03:04:05)"},
        {"[]", "[]"},
        {"(1, 'a')", "[1, 'a']"},
        {"[1, [2.5, ['deep']], {}]", "[1, [2.5, ['deep']], {}]"},
        {"{'b': 1, 'a': {'c': [True, None]}, 'é': ''}",
         "{'b': 1, 'a': {'c': [True, None]}, 'é': ''}"},
    };
    const auto documents = python_calls(cases);
    // This is an ASSERT because the loop indexes documents[i] and relies on one output line per
    // case.
    ASSERT_EQ(documents.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto call = xmlrpc::parse_call(decoded(documents[i]));
        EXPECT_EQ(call.method_name, "probe");
        ASSERT_EQ(call.params.size(), 1u) << cases[i].python;
        EXPECT_EQ(typegate::repr(call.params[0]), cases[i].expected) << cases[i].python;
    }
}

// NaN is checked with isnan because it never compares equal, so the expected strings of these
// cases go unused.
TEST(Codec, ReadsPythonsNanAndParameterLists) {
    // python_calls wraps each expression as (expr,), so 1, 'two', 3.0 becomes the tuple (1, 'two',
    // 3.0,). That document therefore carries three parameters.
    const auto documents = python_calls({{"float('nan')", ""}, {"1, 'two', 3.0", ""}});
    ASSERT_EQ(documents.size(), 2u);
    const auto nan = xmlrpc::parse_call(decoded(documents[0])).params.at(0);
    ASSERT_TRUE(nan.is<double>());
    EXPECT_TRUE(std::isnan(nan.as<double>()));
    EXPECT_EQ(typegate::repr(xmlrpc::parse_call(decoded(documents[1])).params), "[1, 'two', 3.0]");

    // An empty params tuple, printed raw without base64, with end='' so print adds no newline.
    const auto none =
        asa_test::run_python("import xmlrpc.client as x\nprint(x.dumps((), 'get_ivc'), end='')\n");
    const auto call = xmlrpc::parse_call(none);
    EXPECT_EQ(call.method_name, "get_ivc");
    EXPECT_TRUE(call.params.empty());
}

// Forms that other clients send and Python's client does not write.
TEST(Codec, ReadsTheFormsOfOtherClients) {
    // Wraps one raw value element in a minimal call with no XML declaration and returns the repr
    // of its only parameter.
    const auto only_param = [](const std::string& value) {
        const auto call =
            xmlrpc::parse_call("<methodCall><methodName>m</methodName><params><param>" + value +
                               "</param></params></methodCall>");
        return typegate::repr(call.params.at(0));
    };
    // A value with no type element reads as a string, with its entities decoded. An empty one
    // reads as ''.
    EXPECT_EQ(only_param("<value>untyped &amp; bare</value>"), "'untyped & bare'");
    EXPECT_EQ(only_param("<value></value>"), "''");
    // Integer text is accepted with surrounding whitespace and a leading plus sign, so " +7 "
    // reads as 7.
    EXPECT_EQ(only_param("<value><i4> +7 </i4></value>"), "7");
    EXPECT_EQ(only_param("<value><i8>-9000000000</i8></value>"), "-9000000000");
    EXPECT_EQ(only_param("<value><ex:nil/></value>"), "None");
    EXPECT_EQ(only_param("<value><double>1E3</double></value>"), "1000.0");
    // CDATA passes through unescaped, and hex and decimal character references are decoded: &#x41;
    // is A and &#1055; is П.
    EXPECT_EQ(only_param("<value><string><![CDATA[<raw>]]> &#x41;&#1055;</string></value>"),
              "'<raw> AП'");
    // A trailing Z becomes an explicit +00:00 offset, and the leap day is accepted.
    EXPECT_EQ(
        only_param("<value><dateTime.iso8601>2024-02-29T23:59:58Z</dateTime.iso8601></value>"),
        "datetime(2024-02-29T23:59:58+00:00)");
    // The compact date without dashes is accepted. The fraction .25 is dropped and the -03:30
    // offset is kept.
    EXPECT_EQ(
        only_param("<value><dateTime.iso8601>20240102T030405.25-03:30</dateTime.iso8601></value>"),
        "datetime(2024-01-02T03:04:05-03:30)");
    // Line breaks, including CR LF, are ignored inside base64, so YW and Jj join into YWJj, which
    // decodes to abc.
    EXPECT_EQ(only_param("<value><base64>YW\nJj\r\n</base64></value>"), "b'abc'");

    // The params element itself may be left out.
    const auto without_params = xmlrpc::parse_call(
        "<?xml version='1.0'?><methodCall><methodName>x</methodName></methodCall>");
    EXPECT_EQ(without_params.method_name, "x");
    EXPECT_TRUE(without_params.params.empty());
}

TEST(Codec, RefusesDocumentsThatAreNotCalls) {
    const auto call_with = [](const std::string& value) {
        return "<methodCall><methodName>m</methodName><params><param>" + value +
               "</param></params></methodCall>";
    };
    // Opens MAX_NESTING + 1 array levels, since the loop runs from i = 0 through MAX_NESTING
    // inclusive, and leaves them unclosed.
    std::string deep;
    for (int i = 0; i <= xmlrpc::MAX_NESTING; ++i) deep += "<value><array><data>";
    // 9223372036854775808 is one past the largest int64. The word true is refused for boolean.
    // 20230230 names February 30. A one-digit day, a space instead of T and a stray letter after
    // the time are each refused, not guessed at.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty body", ""},
        {"not XML", "hello"},
        {"unclosed element", "<methodCall><methodName>m</methodName>"},
        {"wrong root", "<methodResponse><params/></methodResponse>"},
        {"no method name", "<methodCall><params/></methodCall>"},
        {"unknown type", call_with("<value><float128>1</float128></value>")},
        {"two types in one value", call_with("<value><int>1</int><int>2</int></value>")},
        {"param without value",
         "<methodCall><methodName>m</methodName><params><param/></params></methodCall>"},
        {"int with text", call_with("<value><int>12abc</int></value>")},
        {"int beyond 64 bits", call_with("<value><i8>9223372036854775808</i8></value>")},
        {"empty int", call_with("<value><int></int></value>")},
        {"double with comma", call_with("<value><double>1,5</double></value>")},
        {"boolean true", call_with("<value><boolean>true</boolean></value>")},
        {"bad date",
         call_with("<value><dateTime.iso8601>20230230T00:00:00</dateTime.iso8601></value>")},
        {"date without T",
         call_with("<value><dateTime.iso8601>20230201 00:00:00</dateTime.iso8601></value>")},
        {"date with a short day",
         call_with("<value><dateTime.iso8601>2023021T00:00:00</dateTime.iso8601></value>")},
        {"date with a stray zone",
         call_with("<value><dateTime.iso8601>20230201T00:00:00X</dateTime.iso8601></value>")},
        {"bad base64", call_with("<value><base64>YW*j</base64></value>")},
        {"member without name",
         call_with("<value><struct><member><value>1</value></member></struct></value>")},
        {"array without data", call_with("<value><array><value>1</value></array></value>")},
        {"nesting beyond the limit", call_with(deep)},
    };
    // Each case must raise ParseError in particular, and its name is printed when it does not.
    for (const auto& [what, body] : cases)
        EXPECT_THROW(xmlrpc::parse_call(body), xmlrpc::ParseError) << what;
}

// Runs the round trip from us to Python. Each value is written as a response, all documents are
// read in one Python run, and a fault document goes last.
TEST(Codec, WritesAnswersThatPythonsClientReads) {
    // The keys are set out of alphabetical order to check that the written struct keeps insertion
    // order into Python's dict.
    typegate::Map nested;
    nested.set("zeta", 1)
        .set("alpha", typegate::List{true, 0.5})
        .set("status_code", 0)
        .set("status_msg", "OK");
    // The int32 limits are the edges that XML-RPC int carries. -0.0 keeps its sign. Markup
    // characters and the single quote survive escaping. Carriage returns come back unchanged. A
    // Tuple reads as a list. A DateTime with no offset reads as a naive Python datetime.
    const std::vector<std::pair<Value, std::string>> cases = {
        {nested, "{'zeta': 1, 'alpha': [True, 0.5], 'status_code': 0, 'status_msg': 'OK'}"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {1e-06, "1e-06"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {200000000000.0, "200000000000.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {"<&>\"' Привет", "'<&>\"\\' Привет'"},
        {"", "''"},
        {"line\r\nend\r", "'line\\r\\nend\\r'"},
        {typegate::Bytes{std::string("\0\xff", 2)}, "b'\\x00\\xff'"},
        {typegate::DateTime{{2024, 1, 2}, 3, 4, 5, 0, std::nullopt},
         "datetime.datetime(2024, 1, 2, 3, 4, 5)"},
        {typegate::Tuple{{1, "a"}}, "[1, 'a']"},
        {typegate::List{}, "[]"},
        {typegate::Map{}, "{}"},
    };
    std::vector<std::string> documents;
    for (const auto& c : cases) documents.push_back(xmlrpc::write_response(c.first));
    documents.push_back(xmlrpc::write_fault(1, "broken <call> & more"));
    const auto reads = python_reads(documents);
    // There is one printed line per document, so reads[i] pairs with cases[i] and the last line
    // with the fault.
    ASSERT_EQ(reads.size(), documents.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reads[i], cases[i].second) << typegate::repr(cases[i].first);
    EXPECT_EQ(reads.back(), "Fault 1 'broken <call> & more'");
}

// Doubles are written in the shortest form that reads back to the same double, in the same
// layout as the log's numbers and as Python's repr (so clients see what they would send).
TEST(Codec, WritesDoublesInTheShortestFormThatReadsBack) {
    // The fixed seed 12 gives the same samples on every run.
    std::mt19937_64 random(12);
    // Hand-picked edges: both zeros, the neighbours of 1e-4 and 1e16 where Python's repr switches
    // between decimal and exponent layout, the smallest subnormal, the largest and smallest
    // normal, and values with no exact binary form.
    std::vector<double> samples = {0.0,
                                   -0.0,
                                   1e-4,
                                   9.999999999999999e-05,
                                   1e16,
                                   9999999999999998.0,
                                   5e-324,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   0.1,
                                   123.456};
    for (int i = 0; i < 100000; ++i) {
        // Every bit pattern, and every decimal exponent near the layout's switch points.
        const auto bits = random();
        // Odd iterations reinterpret 64 random bits, which also reaches NaN, infinities and
        // subnormals. Even ones scale up to six digits by 10^(k-15) for k in 0..29. For example,
        // 123456 with bits % 30 = 20 gives 123456e5.
        samples.push_back(i % 2 ? std::bit_cast<double>(bits)
                                : (bits % 1000000) * std::pow(10.0, int(bits % 30) - 15));
    }
    std::string python = "import struct\nfor h in [\n";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Only finite values are checked, since NaN and the infinities are skipped.
        if (!std::isfinite(samples[i])) continue;
        const auto text = xmlrpc::format_double(samples[i]);
        // The codec must write exactly typegate's number text, and parsing it must give back the
        // same bits, which tells 0.0 from -0.0. A failure prints the bit pattern or the text.
        ASSERT_EQ(text, typegate::format_number(samples[i]))
            << std::bit_cast<std::uint64_t>(samples[i]);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(xmlrpc::parse_double(text)),
                  std::bit_cast<std::uint64_t>(samples[i]))
            << text;
        // Every hundredth sample index goes to Python with its bits as an integer, which keeps the
        // script small. Skipped non-finite samples thin this further.
        if (i % 100 == 0)
            python += "  ('" + text + "', " +
                      std::to_string(std::bit_cast<std::uint64_t>(samples[i])) + "),\n";
    }
    // Python rebuilds each double from its bits with little-endian pack and unpack, then compares
    // its repr with our text.
    python +=
        "]:\n    r = repr(struct.unpack('<d', struct.pack('<Q', h[1]))[0])\n    print('ok' if r == "
        "h[0] else h[0] + ' ' + r)\n";
    for (const auto& line : asa_test::lines_of(asa_test::run_python(python))) EXPECT_EQ(line, "ok");
}

// write_response must throw EncodeError for each case. A null is refused even inside a struct,
// 2147483648 and -2147483649 are each one past the 32-bit range, and a struct key must be text.
TEST(Codec, RefusesAnswersThatXmlRpcCannotCarry) {
    typegate::Map keyed_by_number;
    keyed_by_number.set(1, "one");
    const std::vector<std::pair<const char*, Value>> cases = {
        {"null", typegate::Null{}},
        {"null inside a struct", typegate::Map{}.set("a", typegate::List{1, nullptr})},
        {"int above 32 bits", std::int64_t{2147483648}},
        {"int below 32 bits", std::int64_t{-2147483649}},
        {"marker", typegate::make_optional_argument_default()},
        {"set", typegate::Set{{1}}},
        {"struct key not text", keyed_by_number},
    };
    for (const auto& [what, value] : cases)
        EXPECT_THROW(xmlrpc::write_response(value), xmlrpc::EncodeError) << what;
}

// A normal response yields its value, and a fault response is thrown as Fault with Python's code
// and string. A response with neither is a ParseError.
TEST(Codec, ReadsPythonsAnswersAndFaults) {
    const auto lines = asa_test::lines_of(
        asa_test::run_python("import base64, xmlrpc.client as x\n"
                             "for d in (x.dumps(({'a': [1, 2.5]},), methodresponse=True), "
                             "x.dumps(x.Fault(-7, 'no <way>'))):\n"
                             "    print(base64.b64encode(d.encode()).decode())\n"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(typegate::repr(xmlrpc::parse_response(decoded(lines[0]))), "{'a': [1, 2.5]}");
    // A try/catch is used instead of EXPECT_THROW so that the fault's code and string can be
    // checked.
    try {
        xmlrpc::parse_response(decoded(lines[1]));
        FAIL() << "a fault must be thrown";
    } catch (const xmlrpc::Fault& fault) {
        EXPECT_EQ(fault.fault_code(), -7);
        EXPECT_EQ(fault.fault_string(), "no <way>");
    }
    EXPECT_THROW(xmlrpc::parse_response("<methodResponse/>"), xmlrpc::ParseError);
}

// Python's loads returns (params, method name), so the expected line checks the struct's key
// order, the 1e-06 layout, the int and the method name together.
TEST(Codec, CallsWeWriteArePythonsCallsToo) {
    typegate::Map settings;
    settings.set("probe_signal_frequency", 1e-06).set("trigger_mode", "Manual");
    const auto document = xmlrpc::write_call("set_settings", {settings, 3});
    const auto read =
        asa_test::run_python("import base64, xmlrpc.client as x\nprint(x.loads(base64.b64decode('" +
                             xmlrpc::format_base64({document}) + "')))\n");
    EXPECT_EQ(
        read,
        "(({'probe_signal_frequency': 1e-06, 'trigger_mode': 'Manual'}, 3), 'set_settings')\n");
}

}  // namespace
