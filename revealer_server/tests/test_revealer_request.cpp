/*
 * Table-driven tests of parse_revealer_request. One table holds datagrams it must accept, with the
 * name and port it must return. The other holds datagrams it must refuse, with a fragment of the
 * std::invalid_argument message that says why. SCOPED_TRACE tags each row, so a failure names its
 * datagram.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "revealer_server/revealer_request.hpp"

using revealer_server::parse_revealer_request;

// Leading zeros are accepted ("040000" gives 40000), and once the digits end, the rest is ignored
// ("4 0000" gives 4). The name may be empty or hold tabs and control bytes.
TEST(RevealerRequest, TakesTheNameAndTheDecimalPortOfTheSecondField) {
    const struct {
        std::string datagram;
        std::string name;
        unsigned short port;
    } cases[] = {
        {"scanner 40000", "scanner", 40000},
        {"scanner 40000 and whatever follows", "scanner", 40000},
        {"scanner 40000\r\n", "scanner", 40000},
        {"scanner \t40000\t", "scanner", 40000},
        {"scanner 1", "scanner", 1},
        {"scanner 65535", "scanner", 65535},
        {"scanner 040000", "scanner", 40000},
        {"DISCOVER_BOXMASTER_REQUEST 51000", "DISCOVER_BOXMASTER_REQUEST", 51000},
        {" 40000", "", 40000},
        {"scanner 4 0000", "scanner", 4},
        {"a\tname\x01 40000", "a\tname\x01", 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datagram);
        const auto request = parse_revealer_request(c.datagram);
        EXPECT_EQ(request.name, c.name);
        EXPECT_EQ(request.port, c.port);
    }
}

// A tab in place of the separating space means no port field, and a second space leaves a field
// that is not a number. Signs, underscores, a hex prefix, 0, values above 65535 and digit strings
// too long for a 64-bit integer are refused. A non-ASCII byte fails even when it comes after the
// port.
TEST(RevealerRequest, RefusesAnythingElseSayingWhy) {
    const struct {
        std::string datagram;
        std::string why;
    } cases[] = {
        {"scanner", "no port field"},
        {"", "no port field"},
        {"scanner\t40000", "no port field"},
        {"scanner  40000", "not a decimal number"},
        {"scanner ", "not a decimal number"},
        {"scanner \r\n", "not a decimal number"},
        {"scanner -1", "not a decimal number"},
        {"scanner +40000", "not a decimal number"},
        {"scanner 40_000", "not a decimal number"},
        {"scanner 0x9c40", "not a decimal number"},
        {"scanner 0", "not a port number"},
        {"scanner 65536", "not a port number"},
        {"scanner 70000", "not a port number"},
        {"scanner 99999999999999999999999", "not a port number"},
        {"sc\xc3\xa4nner 40000", "not ASCII"},
        {"scanner 40000 \xff", "not ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datagram);
        try {
            parse_revealer_request(c.datagram);
            // Reached only when nothing was thrown; an exception of another type escapes the try
            // and fails the test as uncaught.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}
