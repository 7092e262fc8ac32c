// The control protocol: its replies, its errors, and the Unix control socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"

namespace emulator_test {
namespace {

// One line for the emulator's control interface and the reply it must produce.
struct ControlCase {
    const char* line;
    const char* reply;  // the whole reply, or its start when it ends in "..."
};

// googletest finds this through argument-dependent lookup and prints the command line for a
// failing case instead of the struct's raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out) {
    *out << '"' << c.line << '"';
}

class ControlLine : public EmulatorTest, public ::testing::WithParamInterface<ControlCase> {};

// A trailing "..." compares only the prefix, for replies with a long or variable tail such as the
// help text or the device path.
TEST_P(ControlLine, Replies) {
    const std::string expected = GetParam().reply;
    const std::string reply = emulator.control(GetParam().line);
    if (expected.ends_with("...")) {
        EXPECT_TRUE(reply.starts_with(expected.substr(0, expected.size() - 3))) << reply;
    } else {
        EXPECT_EQ(reply, expected);
    }
}

// Blank, whitespace-only and comment lines get an empty reply, and extra spaces around words are
// accepted. The error cases cover unknown words, missing or extra arguments, numbers out of range,
// and replug while already plugged in.
INSTANTIATE_TEST_SUITE_P(
    Protocol, ControlLine,
    ::testing::Values(
        ControlCase{"", ""}, ControlCase{"   ", ""}, ControlCase{"# a comment", ""},
        ControlCase{"press gray", "ok"}, ControlCase{"  press   blue  ", "ok"},
        ControlCase{"temp gray 40", "ok"}, ControlCase{"load resistor 1000", "ok"},
        ControlCase{"load capacitor 1e-6", "ok"}, ControlCase{"load diode 0.6", "ok"},
        ControlCase{"load open", "ok"}, ControlCase{"fault slow 0", "ok"},
        ControlCase{"time-scale 0.5", "ok"},
        ControlCase{"time-scale -1", "error: time scale must be a number from 0 to 1000, got '-1'"},
        ControlCase{"help", "ok commands: ..."}, ControlCase{"show", "ok device=/dev/..."},
        ControlCase{"bogus", "error: unknown command 'bogus'; try help"},
        ControlCase{"press red", "error: unknown probe 'red': gray or blue"},
        ControlCase{"press", "error: usage: press gray|blue"},
        ControlCase{"temp gray 70000",
                    "error: raw temperature must be a number from 0 to 65535, got '70000'"},
        ControlCase{"temp gray -1", "error: raw temperature ..."},
        ControlCase{"load resistor -5", "error: resistance in ohms must be ..."},
        ControlCase{"load resistor", "error: load resistor takes one value"},
        ControlCase{"load open 5", "error: load open takes no value"},
        ControlCase{"load inductor 1", "error: unknown load 'inductor'..."},
        ControlCase{"fault refuse 41", "error: register 41 cannot be written"},
        ControlCase{"fault refuse zz", "error: register (hex) must be ..."},
        ControlCase{"fault slow soon", "error: milliseconds must be ..."},
        ControlCase{"fault short 0", "error: bytes must be ..."},
        ControlCase{"fault loud", "error: unknown fault 'loud'..."},
        ControlCase{"replug", "error: already plugged in"},
        ControlCase{"unplug now", "error: usage: unplug"}));

// The load is captured when a measurement starts, so a load change between measuring and reading
// out only shows in the next measurement.
TEST_F(EmulatorTest, LoadChangeAppliesFromTheNextMeasurement) {
    client.set(0x11, 100000);  // point 10 a quarter of the way up the sine
    client.set(0x16, 30080);   // zero level at 0 V for 1.0 V
    // With an open load the measured current at point 10 is zero, which sets it apart from the
    // short measured next.
    emulator.control("load open");
    client.measure();
    emulator.control("load short");
    // Read after "load short" was sent, yet it must still return the open-load curve.
    EXPECT_EQ(client.read_frame(0, 64).current[10], 0);  // the open-probe curve stays
    client.measure();
    // Only the new measurement takes up the short.
    EXPECT_NE(client.read_frame(0, 64).current[10], 0);
}

class ControlSocket : public ::testing::Test {
protected:
    // Quick time scale plus a control socket at the given path.
    static EmulatorOptions with_socket(const std::string& path) {
        EmulatorOptions options = quick_options();
        options.control_path = path;
        return options;
    }
    // The copy stops one byte short of sun_path, so the zeroed address keeps its terminating null
    // even for a long path.
    int connect_control() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            throw std::runtime_error("connect");
        }
        return fd;
    }
    // Reads until at least count newlines have arrived or the peer closes or fails. It can return
    // more than count lines when they arrive in one read.
    static std::string read_lines(int fd, std::size_t count) {
        std::string text;
        char buffer[1024];
        while (std::count(text.begin(), text.end(), '\n') < static_cast<long>(count)) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Members start in declaration order, so the directory exists before the emulator binds its
    // socket in it. They are destroyed in reverse order, so the directory is removed only after
    // the emulator has gone.
    ScratchDir dir;
    std::string path = dir / "control";
    Emulator emulator{with_socket(path)};
};

TEST_F(ControlSocket, AnswersEachLineOfEachClient) {
    FrameClient client(emulator.device_path());
    const int first = connect_control();
    const int second = connect_control();
    const std::string lines =
        "press gray\n\nnonsense\npress blue\n";  // the blank line gets no reply
    ASSERT_EQ(::write(first, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    EXPECT_EQ(read_lines(first, 3), "ok\nerror: unknown command 'nonsense'; try help\nok\n");
    // Read over the frame side: the control lines have already changed the state the host sees.
    EXPECT_EQ(client.get(0x02), 0x80000006u);
    // A second connection is served while the first one is still open.
    ASSERT_EQ(::write(second, "fault silent\n", 13), 13);
    EXPECT_EQ(read_lines(second, 1), "ok\n");
    ::close(first);
    ::close(second);
}

TEST(ControlSocketPath, ReplacesAStaleSocketButNoOtherFile) {
    const ScratchDir dir;
    const std::string path = dir / "control";
    {
        EmulatorOptions options;
        options.control_path = path;
        // Default options here, since nothing is measured; only the socket path matters.
        Emulator first(options);
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // removed on the way out

    // A socket file that nobody listens on, as a killed emulator leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    {
        EmulatorOptions options;
        options.control_path = path;
        // The emulator must take the stale socket's place.
        EXPECT_NO_THROW(Emulator{options});
    }

    // A regular file at the path must be left alone, so construction throws instead.
    std::ofstream(path) << "a file";
    EmulatorOptions options;
    options.control_path = path;
    EXPECT_THROW(Emulator{options}, std::runtime_error);
}

}  // namespace
}  // namespace emulator_test
