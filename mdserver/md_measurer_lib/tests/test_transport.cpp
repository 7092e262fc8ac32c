// The frame exchange against a scripted instrument on a pseudo-terminal.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "mdserver/md_measurer_lib/md_measurer_lib.hpp"
#include "mdserver/tests/support/log_capture.hpp"
#include "mdserver/tests/support/pty_peer.hpp"

namespace md_measurer_lib {
namespace {

using namespace std::chrono_literals;
using testing::Frame;
using testing::hex;
using testing::PtyPeer;
using Clock = std::chrono::steady_clock;

// The worker tells a connection error from all else by catching RuntimeFailure alone.
static_assert(!std::is_base_of_v<RuntimeFailure, TimeoutFailure>);
static_assert(!std::is_base_of_v<RuntimeFailure, PortFailure>);
static_assert(!std::is_base_of_v<RuntimeFailure, ArgumentFailure>);

// The response time used where tests must fail quickly; failure messages then report it as 0.3 s.
constexpr double SHORT_RESPONSE_S = 0.3;

// Answers every request with the same bytes (or nothing).
PtyPeer::Handler answer(Frame bytes) {
    return [bytes](const Frame&, PtyPeer& peer) { peer.write(bytes); };
}

// Returns the message of a Failure, or "no failure" when the exchange completes; other exceptions
// pass through to the test.
std::string failure_of(const std::function<void()>& exchange) {
    try {
        exchange();
    } catch (const Failure& e) {
        return e.what();
    }
    return "no failure";
}

// Each test runs in a fresh directory, where the connection keeps its "commands.log".
class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place to make a new, unique directory.
        char tmpl[] = "/tmp/md_measurer_transportXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        old_dir_ = std::filesystem::current_path();
        // commands.log is opened relative to the working directory, so each test starts without
        // one.
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The old directory is restored before the removal, since a test may have moved elsewhere,
        // such as /proc.
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    static Reply get_frequency(ASAMeasurer& m) {
        // Sends a two-byte ID, four data bytes and a two-byte CRC, the sizes send_command
        // requires.
        return m.send_command(hex("47 11"), hex("11 22 33 44"), hex("55 66"));
    }

    std::filesystem::path dir_, old_dir_;
};

TEST_F(Transport, ReturnsTheReplyFieldsWhateverItsCrc) {
    // The reply's CRC ab cd differs from the request's 55 66, yet the exchange accepts it.
    PtyPeer peer(answer(hex("47 11 00 00 03 e8 ab cd")));
    ASAMeasurer m(peer.device());
    const auto reply = get_frequency(m);
    EXPECT_EQ(reply.id, hex("47 11"));
    EXPECT_EQ(reply.data, hex("00 00 03 e8"));
    EXPECT_EQ(reply.crc, hex("ab cd"));
    EXPECT_TRUE(reply.payload.empty());
    ASSERT_EQ(peer.requests().size(), 1u);
    // The request goes out as ID, data and CRC back to back: eight bytes.
    EXPECT_EQ(peer.requests()[0], hex("47 11 11 22 33 44 55 66"));
}

TEST_F(Transport, WrongFieldSizesFailBeforeAnythingIsSent) {
    PtyPeer peer(answer(hex("47 11 00 00 00 00 55 66")));
    ASAMeasurer m(peer.device());
    const struct {
        Frame id, data, crc;
        const char* message;
    } cases[] = {
        {hex("47"), hex("11 22 33 44"), hex("55 66"),
         "Incorrect ID field size. Got 1, should be 2"},
        {hex("47 11"), hex("11 22 33"), hex("55 66"),
         "Incorrect DATA field size. Got 3, should be 4"},
        {hex("47 11"), hex("11 22 33 44"), hex("55 66 77"),
         "Incorrect CRC field size. Got 3, should be 2"},
    };
    for (const auto& c : cases) {
        try {
            m.send_command(c.id, c.data, c.crc);
            ADD_FAILURE() << c.message;
        } catch (const ArgumentFailure& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The first frame the instrument ever sees is the valid one.
    get_frequency(m);
    // The three rejected calls sent nothing, so the peer saw exactly one request.
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0], hex("47 11 11 22 33 44 55 66"));
}

TEST_F(Transport, BrokenRepliesAreRuntimeFailures) {
    const struct {
        const char* name;
        Frame reply;
        const char* message;
    } cases[] = {
        {"silent", {}, "Correct response was not received within 0.3 s"},
        {"short reply", hex("47 11 00 00 03"), "Expected 8 bytes. Got 5"},
        {"wrong ID", hex("47 12 00 00 03 e8 55 66"),
         "Response ID (47.12) is not equal to Request ID: (47.11)"},
    };
    // A silent peer runs out the 0.3 s response time, a 5-byte reply falls short of the 8-byte
    // frame, and a reply with another ID is refused. Each case is a RuntimeFailure.
    for (const auto& c : cases) {
        // A fresh peer and measurer for each case keep one case's leftover bytes out of the next.
        PtyPeer peer(answer(c.reply));
        ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
        try {
            get_frequency(m);
            ADD_FAILURE() << c.name;
        } catch (const RuntimeFailure& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST_F(Transport, ReadoutPayloadIsReadToTheAnnouncedSize) {
    const auto readout = [](ASAMeasurer& m, const char* data) {
        return m.send_command(hex("41 01"), hex(data), hex("55 66"));
    };
    const auto payload_of = [](std::size_t n) {
        Frame p(n);
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i);
        return p;
    };
    {
        // The last two data bytes announce the payload length: 01 00 is 256 bytes, which follow
        // the 8-byte frame.
        Frame reply = hex("41 01 00 00 01 00 55 66");
        const auto payload = payload_of(256);
        reply.insert(reply.end(), payload.begin(), payload.end());
        PtyPeer peer(answer(reply));
        ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
        EXPECT_EQ(readout(m, "00 00 01 00").payload, payload);
    }
    {
        // Here those two bytes are 00 00, so no payload is read even though the data field is not
        // all zero.
        PtyPeer peer(answer(hex("41 01 00 05 00 00 55 66")));
        ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
        EXPECT_TRUE(readout(m, "00 05 00 00").payload.empty());
    }
    {
        Frame reply = hex("41 01 00 00 01 00 55 66");
        const auto part = payload_of(100);
        reply.insert(reply.end(), part.begin(), part.end());
        PtyPeer peer(answer(reply));
        ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
        // Only 100 of the 256 announced bytes arrive, and the failure reports both counts.
        EXPECT_EQ(failure_of([&] { readout(m, "00 00 01 00"); }), "Expected 256 bytes. Got 100");
    }
    {
        // No payload follows at all, which is reported as a timeout rather than as a short count.
        PtyPeer peer(answer(hex("41 01 00 00 01 00 55 66")));
        ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
        EXPECT_EQ(failure_of([&] { readout(m, "00 00 01 00"); }),
                  "Payload was not received within 0.3 s");
    }
}

TEST_F(Transport, ShortReplyEndsAfterTheByteGapNotTheResponseTime) {
    PtyPeer peer(answer(hex("47 11 00 00 03")));
    ASAMeasurer m(peer.device());  // 5 s response time, 0.1 s gap
    const auto start = Clock::now();
    EXPECT_EQ(failure_of([&] { get_frequency(m); }), "Expected 8 bytes. Got 5");
    // Ending in under 2 s shows reading stops once bytes stop coming, well inside the 5 s response
    // time.
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(Transport, SilentInstrumentFailsAfterTheDefaultResponseTime) {
    PtyPeer peer(answer({}));
    ASAMeasurer m(peer.device());
    const auto start = Clock::now();
    EXPECT_EQ(failure_of([&] { get_frequency(m); }),
              "Correct response was not received within 5.0 s");
    const auto elapsed = Clock::now() - start;
    // With nothing sent back, the full 5 s passes; the loose upper bound only shows that the wait
    // does end.
    EXPECT_GT(elapsed, 4.5s);
    EXPECT_LT(elapsed, 15s);
}

TEST_F(Transport, LateReplyToAnEarlierRequestIsDiscarded) {
    // The first request is answered too late; its reply lands in the input buffer while the
    // host has given up, and must not be taken for the answer to the second request.
    std::promise<void> late_reply_sent;
    // Counts the requests handled, so that only the first one is delayed.
    int seen = 0;
    PtyPeer peer([&](const Frame& request, PtyPeer& p) {
        if (seen++ == 0) {
            // The first reply is held back 0.2 s past the host's response time.
            std::this_thread::sleep_for(std::chrono::duration<double>(SHORT_RESPONSE_S + 0.2));
            p.write(testing::reply_to(request, hex("00 00 00 01")));
            // Lets the test wait until the stale reply has been written.
            late_reply_sent.set_value();
        } else {
            p.write(testing::reply_to(request, hex("00 00 00 02")));
        }
    });
    ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
    EXPECT_THROW(m.send_command(hex("47 11"), hex("11 22 33 44"), hex("55 66")), RuntimeFailure);
    late_reply_sent.get_future().wait();
    std::this_thread::sleep_for(100ms);  // let the stale bytes reach the host's buffer
    // This must return the reply with ID 47 12 and data ending 02, not the stale 47 11 frame
    // waiting in the input buffer.
    const auto reply = m.send_command(hex("47 12"), hex("11 22 33 44"), hex("55 66"));
    EXPECT_EQ(reply.id, hex("47 12"));
    EXPECT_EQ(reply.data, hex("00 00 00 02"));
}

TEST_F(Transport, PortProblemsArePortFailures) {
    // A path that does not exist fails already in the constructor.
    EXPECT_THROW(ASAMeasurer("/dev/no-such-serial-port"), PortFailure);
    // The log file is not touched when the port does not open.
    EXPECT_FALSE(std::filesystem::exists("commands.log"));

    PtyPeer peer(answer(hex("47 11 00 00 00 00 55 66")));
    ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
    get_frequency(m);
    peer.hang_up();  // the device vanishes
    try {
        get_frequency(m);
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeFailure& e) {
        ADD_FAILURE() << "a vanished device is not a reply failure: " << e.what();
    } catch (const PortFailure&) {
    }
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    // The iterator holds its own descriptor to /proc/self/fd while listing, so each count includes
    // it; since both counts do, the comparison still holds.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(Transport, CommandLogThatCannotBeOpenedIsReportedAtSwitchOnAndTheLinkWorksOn) {
    PtyPeer peer(answer(hex("47 11 00 00 03 e8 55 66")));
    // A directory named commands.log makes opening the log file fail.
    std::filesystem::create_directory("commands.log");
    // Collects the lines the library logs while the test runs.
    testing_support::LogCapture log;
    ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
    EXPECT_THAT(log.lines(), ::testing::IsEmpty()) << "the log is off: its file is not looked at";
    // The file is opened only when logging is switched on: the failure is logged once and logging
    // stays off.
    m.set_log_enabled(true);
    EXPECT_FALSE(m.log_enabled());
    EXPECT_EQ(log.containing("Cannot open commands.log"), 1);
    // Exchanges still work while logging is off.
    EXPECT_EQ(get_frequency(m).data, hex("00 00 03 e8"));
}

// /proc takes no new files, not even from root: a service started in such a directory.
TEST_F(Transport, WorkingDirectoryThatCannotBeWrittenCostsNothingWhileTheLogIsOff) {
    PtyPeer peer(answer(hex("47 11 00 00 03 e8 55 66")));
    // No new files can be made in /proc, so a log file could not be opened here; TearDown moves
    // back out.
    std::filesystem::current_path("/proc");
    const auto before = open_descriptors();
    {
        ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
        EXPECT_EQ(get_frequency(m).data, hex("00 00 03 e8"));
    }
    // Equal counts show the measurer left no descriptor open once destroyed.
    EXPECT_EQ(open_descriptors(), before);
}

std::vector<std::string> lines_of(const char* path) {
    // A missing or unreadable file yields no lines.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Date, time, milliseconds after a comma, and a blank.
constexpr std::string_view STAMP = "2024-01-31 12:34:56,789 ";

// Only the shape of STAMP matters: each digit in it matches any digit, and every other character
// must match exactly.
bool has_time_stamp(const std::string& line) {
    if (line.size() < STAMP.size()) return false;
    for (std::size_t i = 0; i < STAMP.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(STAMP[i]));
        if (digit ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != STAMP[i])
            return false;
    }
    return true;
}

TEST_F(Transport, CommandLogIsOffByDefaultAndHasOneLinePerDirection) {
    // An 8-byte frame announcing 4 payload bytes, followed by those bytes.
    Frame readout = hex("41 01 00 00 00 04 55 66 fc 00 01 01");
    PtyPeer peer(answer(readout));
    ASAMeasurer m(peer.device(), BAUDRATE, SHORT_RESPONSE_S);
    EXPECT_FALSE(m.log_enabled());
    m.send_command(hex("41 01"), hex("00 00 00 04"), hex("55 66"));
    // While logging is off, nothing creates the file.
    EXPECT_FALSE(std::filesystem::exists("commands.log")) << "opened when switched on";

    m.set_log_enabled(true);
    m.send_command(hex("41 01"), hex("00 00 00 04"), hex("55 66"));
    const auto lines = lines_of("commands.log");
    // One line for the host's request and one for the device's reply.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_TRUE(has_time_stamp(line)) << line;
    // After the side's label, each field prints in dotted hex, separated by blanks; the device
    // line adds the payload as a fourth field.
    EXPECT_EQ(lines[0].substr(STAMP.size()), "Host:  - 41.01 00.00.00.04 55.66");
    EXPECT_EQ(lines[1].substr(STAMP.size()), "Device:  - 41.01 00.00.00.04 55.66 fc.00.01.01");
}

}  // namespace
}  // namespace md_measurer_lib
