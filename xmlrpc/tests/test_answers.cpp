// Answers byte for byte as the endpoint has always written them: member order, escaping,
// number forms, faults. Any change here changes what every client receives.
#include <gtest/gtest.h>

#include <limits>

#include "live_endpoint.hpp"
#include "xmlrpc/messages.hpp"

namespace {

using namespace asa_test;

// One row of the wire table. `name` labels the trace. `result` is what the "golden" method
// returns. `expected` is either a bare <value>, which response_of wraps, or a whole fault
// document, which starts with the declaration and is compared as it stands.
struct Golden {
    std::string name;
    typegate::Value result;  // what the method returns
    std::string expected;    // the <value> inside the response, or the whole document of a fault
};

// Rows are reached by position: the test sends a row's index as the only parameter.
// CallsAreWrittenAsEver also reads row 1 by number and checks its name.
std::vector<Golden> golden_table() {
    using typegate::List;
    using typegate::Map;
    // Builds the status_code and status_msg pair; the expected texts rely on members coming out in
    // the order they are set.
    const auto status = [](int code, std::string text) {
        return Map{}.set("status_code", code).set("status_msg", std::move(text));
    };
    // Integral doubles such as 10000000.0 and 1.0 must come back with ".0", and 1e-06 in exponent
    // form, while 512 stays an <int>. This row is also reused below as a call parameter.
    Map settings;
    settings.set("desc_frequency", 10000000.0)
        .set("probe_signal_frequency", 100000.0)
        .set("number_points", 512)
        .set("number_charge_points", 512)
        .set("max_voltage", 1.0)
        .set("max_current", 0.5)
        .set("measure_flags", 1)
        .set("current_model_type", "")
        .set("current_model_nominal", 1e-06)
        .set("trigger_mode", "Auto")
        .set("status_code", 0)
        .set("status_msg", "OK");
    // Probes the layout bounds of write_double: 0.0001 stays plain but 1e-05 becomes an exponent,
    // and 9999999999999998.0 stays plain while 1e16 becomes 1e+16. -0.0 keeps its sign, and 0.1 +
    // 0.2 shows shortest round-trip digits (0.30000000000000004). The literal 0.46477234432292834
    // is expected back as ...835, which reads as the same double. Subnormal 5e-324 and the largest
    // double test the exponent extremes.
    Map ivc;
    ivc.set("current", List{0.0, -0.0, 0.0001, -0.0001, 1e-05, 0.46477234432292834, -0.0698,
                            0.1 + 0.2, 1.0 / 3.0})
        .set("voltage",
             List{1e16, 9999999999999998.0, 1234567890123456.0, 123456789012345680.0, 1.5e300,
                  5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 100.0, -12.5})
        .set("status_code", 0)
        .set("status_msg", "OK");
    // Names are escaped like text (a&b<c> becomes a&amp;b&lt;c&gt;), Cyrillic passes unchanged,
    // and an empty name is written as <name></name>.
    Map odd_names;
    odd_names.set("a&b<c>", 1).set("ключ", "значение").set("", true);
    // Empty containers collapse to <data/> and <struct/>, and a Tuple is written as an array, just
    // like a List.
    Map nested;
    nested.set("list", List{List{}, Map{}, List{Map{}.set("x", List{1, false})}})
        .set("tuple", typegate::Tuple{{1, "t"}});
    // `microsecond` is set to show that the written dateTime carries whole seconds only.
    typegate::DateTime when;
    when.date = {2024, 1, 2};
    when.hour = 3;
    when.minute = 4;
    when.second = 5;
    when.microsecond = 600;
    // Control characters other than tab and LF become character references, CR becomes &#13; and
    // 0x7f passes raw. A string holding NUL is cut at the NUL, and invalid UTF-8 bytes are copied
    // unchanged. An int past 32 bits, a null member and a Set cannot be carried: the endpoint
    // answers them with a code-1 fault naming the EncodeError, so those rows expect whole fault
    // documents.
    return {
        {"status pair", status(0, "OK"),
         "<value><struct><member><name>status_code</name><value><int>0</int></value></"
         "member><member><name>status_msg</name><value><string>OK</string></value></member></"
         "struct></value>"},
        {"settings", settings,
         "<value><struct><member><name>desc_frequency</name><value><double>10000000.0</double></"
         "value></member><member><name>probe_signal_frequency</name><value><double>100000.0</"
         "double></value></member><member><name>number_points</name><value><int>512</int></value></"
         "member><member><name>number_charge_points</name><value><int>512</int></value></"
         "member><member><name>max_voltage</name><value><double>1.0</double></value></"
         "member><member><name>max_current</name><value><double>0.5</double></value></"
         "member><member><name>measure_flags</name><value><int>1</int></value></"
         "member><member><name>current_model_type</name><value><string></string></value></"
         "member><member><name>current_model_nominal</name><value><double>1e-06</double></value></"
         "member><member><name>trigger_mode</name><value><string>Auto</string></value></"
         "member><member><name>status_code</name><value><int>0</int></value></"
         "member><member><name>status_msg</name><value><string>OK</string></value></member></"
         "struct></value>"},
        {"iv-curve", ivc,
         "<value><struct><member><name>current</name><value><array><data><value><double>0.0</"
         "double></value><value><double>-0.0</double></value><value><double>0.0001</double></"
         "value><value><double>-0.0001</double></value><value><double>1e-05</double></"
         "value><value><double>0.46477234432292835</double></value><value><double>-0.0698</"
         "double></value><value><double>0.30000000000000004</double></"
         "value><value><double>0.3333333333333333</double></value></data></array></value></"
         "member><member><name>voltage</name><value><array><data><value><double>1e+16</double></"
         "value><value><double>9999999999999998.0</double></"
         "value><value><double>1234567890123456.0</double></"
         "value><value><double>1.2345678901234568e+17</double></value><value><double>1.5e+300</"
         "double></value><value><double>5e-324</double></"
         "value><value><double>2.2250738585072014e-308</double></"
         "value><value><double>1.7976931348623157e+308</double></value><value><double>100.0</"
         "double></value><value><double>-12.5</double></value></data></array></value></"
         "member><member><name>status_code</name><value><int>0</int></value></"
         "member><member><name>status_msg</name><value><string>OK</string></value></member></"
         "struct></value>"},
        {"value failure",
         status(-3,
                "During probe_signal_frequency call ASA_VALUE_ERROR occurred. Value less than "
                "minimum: 0.0 <= 0"),
         "<value><struct><member><name>status_code</name><value><int>-3</int></value></"
         "member><member><name>status_msg</name><value><string>During probe_signal_frequency call "
         "ASA_VALUE_ERROR occurred. Value less than minimum: 0.0 &lt;= "
         "0</string></value></member></struct></value>"},
        {"non-ASCII text",
         status(-2, "Something went wrong: get_ivc, Температура зонда µA ≤ 5 °C 😀"),
         "<value><struct><member><name>status_code</name><value><int>-2</int></value></"
         "member><member><name>status_msg</name><value><string>Something went wrong: get_ivc, "
         "Температура зонда µA ≤ 5 °C 😀</string></value></member></struct></value>"},
        {"escaping", status(0, "a<b & c>d \"q\" 'a' ]]> &amp;"),
         "<value><struct><member><name>status_code</name><value><int>0</int></value></"
         "member><member><name>status_msg</name><value><string>a&lt;b &amp; c&gt;d \"q\" 'a' "
         "]]&gt; &amp;amp;</string></value></member></struct></value>"},
        {"control characters", List{std::string("\x01\x08\x0b\x0c\x1f|\t|\n|\r|\x7f")},
         "<value><array><data><value><string>&#01;&#08;&#11;&#12;&#31;|\t|\n|&#13;|\x7f</string></"
         "value></data></array></value>"},
        {"white space only", List{" ", "\n", ""},
         "<value><array><data><value><string> "
         "</string></value><value><string>\n</string></value><value><string></string></value></"
         "data></array></value>"},
        {"embedded NUL", std::string("a\0b", 3), "<value><string>a</string></value>"},
        {"invalid UTF-8", std::string("\xff\xfe\xc3"),
         "<value><string>\xff\xfe\xc3</string></value>"},
        {"struct names", odd_names,
         "<value><struct><member><name>a&amp;b&lt;c&gt;</name><value><int>1</int></value></"
         "member><member><name>ключ</name><value><string>значение</string></value></"
         "member><member><name></name><value><boolean>1</boolean></value></member></struct></"
         "value>"},
        {"nested", nested,
         "<value><struct><member><name>list</name><value><array><data><value><array><data/></"
         "array></value><value><struct/></"
         "value><value><array><data><value><struct><member><name>x</"
         "name><value><array><data><value><int>1</int></value><value><boolean>0</boolean></value></"
         "data></array></value></member></struct></value></data></array></value></data></array></"
         "value></member><member><name>tuple</name><value><array><data><value><int>1</int></"
         "value><value><string>t</string></value></data></array></value></member></struct></"
         "value>"},
        {"scalars",
         List{true, false, 0, -2147483648, 2147483647, 1.0, -1.5, 200000000000.0,
              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::quiet_NaN()},
         "<value><array><data><value><boolean>1</boolean></value><value><boolean>0</boolean></"
         "value><value><int>0</int></value><value><int>-2147483648</int></"
         "value><value><int>2147483647</int></value><value><double>1.0</double></"
         "value><value><double>-1.5</double></value><value><double>200000000000.0</double></"
         "value><value><double>inf</double></value><value><double>-inf</double></"
         "value><value><double>nan</double></value></data></array></value>"},
        {"base64 and date", List{typegate::Bytes{std::string("\0\xff hi", 5)}, when},
         "<value><array><data><value><base64>AP8gaGk=</base64></"
         "value><value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value></data></"
         "array></value>"},
        {"empty containers", List{}, "<value><array><data/></array></value>"},
        {"int beyond 32 bits", List{1, std::int64_t{2147483648}},
         "<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>\n<methodResponse><fault><value><struct><member><name>faultCode</"
         "name><value><int>1</int></value></member><member><name>faultString</"
         "name><value><string>xmlrpc::EncodeError:int exceeds XML-RPC limits: "
         "2147483648</string></value></member></struct></value></fault></methodResponse>"},
        {"null member", Map{}.set("status_code", 0).set("nothing", nullptr),
         "<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>\n<methodResponse><fault><value><struct><member><name>faultCode</"
         "name><value><int>1</int></value></member><member><name>faultString</"
         "name><value><string>xmlrpc::EncodeError:cannot marshal None "
         "(NoneType)</string></value></member></struct></value></fault></methodResponse>"},
        {"set", typegate::Set{{1}},
         "<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>\n<methodResponse><fault><value><struct><member><name>faultCode</"
         "name><value><int>1</int></value></member><member><name>faultString</"
         "name><value><string>xmlrpc::EncodeError:cannot marshal {1} "
         "(set)</string></value></member></struct></value></fault></methodResponse>"},
    };
}

// Must match, byte for byte, the declaration that messages.cpp writes; response_of uses it to tell
// whole-document rows from bare values.
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// rfind with position 0 searches only at the start, so this is a starts-with test.
std::string response_of(const std::string& expected) {
    if (expected.rfind(DECLARATION, 0) == 0) return expected;
    return DECLARATION + "<methodResponse><params><param>" + expected +
           "</param></params></methodResponse>";
}

// Built by hand rather than through write_fault, so the writer is not checked against itself;
// `text` must already be escaped.
std::string fault_of(int code, const std::string& text) {
    return DECLARATION +
           "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>" +
           std::to_string(code) +
           "</int></value></member><member><name>faultString</name><value><string>" + text +
           "</string></value></member></struct></value></fault></methodResponse>";
}

// Each row travels over a real HTTP connection, so the comparison covers the whole path from the
// method's result to the body bytes.
TEST(Answers, AreTheSameBytesAsEverOnTheWire) {
    const auto table = golden_table();
    LiveEndpoint live;
    // The lambda captures the table by reference; the table outlives every call because `live` is
    // declared after it and is destroyed first.
    live.endpoint().add_method("golden", [&table](const typegate::List& params) {
        return table.at(static_cast<std::size_t>(params.at(0).as<std::int64_t>())).result;
    });
    // Shows that a Fault's text is escaped in the answer while its code passes through as given.
    live.endpoint().add_method("refuse_in_russian", [](const typegate::List&) -> typegate::Value {
        throw xmlrpc::Fault(-9, "отказ <&>");
    });
    live.start();
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        // The row's index is the only parameter, read by the golden method as an int64.
        const auto index = "<param><value><int>" + std::to_string(i) + "</int></value></param>";
        EXPECT_EQ(body_of(live.raw(post("/", call_document("golden", index)))),
                  response_of(table[i].expected));
    }

    // An unknown method and a malformed document are both answered with code 1. The parse fault
    // pins pugixml's own offset and message text, so an upgrade of that library can change this
    // expectation.
    const std::vector<std::pair<std::string, std::string>> faults = {
        {call_document("nope"), fault_of(1, "method \"nope\" is not supported")},
        {call_document("refuse_in_russian"), fault_of(-9, "отказ &lt;&amp;&gt;")},
        {"<methodCall>",
         fault_of(1,
                  "xmlrpc::ParseError:not well-formed XML at offset 11: Start-end tags mismatch")},
    };
    // Each fault case goes on its own connection, as raw() opens a new one per request.
    for (const auto& [request, expected] : faults) {
        SCOPED_TRACE(request);
        EXPECT_EQ(body_of(live.raw(post("/", request))), expected);
    }
}

// Checks the calling side against the same golden value text, so calls and answers share one value
// encoding; an empty parameter list must give <params/>.
TEST(Answers, CallsAreWrittenAsEver) {
    // The row is taken by position; the name check fails the test loudly if the table is
    // reordered.
    const auto settings = golden_table().at(1);
    ASSERT_EQ(settings.name, "settings");
    EXPECT_EQ(xmlrpc::write_call("set_settings", {settings.result, "x"}),
              DECLARATION + "<methodCall><methodName>set_settings</methodName><params><param>" +
                  settings.expected +
                  "</param><param><value><string>x</string></value></param></params></methodCall>");
    EXPECT_EQ(xmlrpc::write_call("get_ivc", {}),
              DECLARATION + "<methodCall><methodName>get_ivc</methodName><params/></methodCall>");
}

}  // namespace
