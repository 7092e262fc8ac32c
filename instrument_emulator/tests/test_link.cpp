// Unplug and replug: the host's device hangs up, the link goes away and comes back pointing at
// the new device, and the instrument keeps its state.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"

namespace emulator_test {
namespace {

namespace fs = std::filesystem;

class Link : public ::testing::Test {
protected:
    static EmulatorOptions with_link(const std::string& path) {
        EmulatorOptions options = quick_options();
        options.link_path = path;
        return options;
    }
    ScratchDir dir;
    std::string link = dir / "instrument";
    Emulator emulator{with_link(link)};
};

TEST_F(Link, PointsAtTheDeviceThroughUnplugAndReplug) {
    ASSERT_EQ(fs::read_symlink(link), emulator.device_path());
    FrameClient before(link);
    before.set(0x11, 1500);

    ASSERT_EQ(emulator.control("unplug"), "ok");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(emulator.device_path(), "");
    EXPECT_EQ(emulator.control("unplug"), "error: already unplugged");
    // The open device has hung up: writes fail and reads see the end at once.
    const Bytes frame = make_frame(GET, 0x11, FILLER);
    EXPECT_EQ(::write(before.fd(), frame.data(), frame.size()), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_THROW(before.read(8, 1000ms), std::system_error);

    const std::string reply = emulator.control("replug");
    EXPECT_EQ(reply, "ok " + emulator.device_path());
    ASSERT_EQ(fs::read_symlink(link), emulator.device_path());
    FrameClient after(link);
    EXPECT_EQ(after.get(0x11), 1500u);  // the instrument kept its settings
}

TEST_F(Link, IsRemovedWithTheEmulatorButNotIfItWasRepointed) {
    { Emulator other(with_link(dir / "other")); }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "other")));

    // Someone else took over the path: it is theirs now.
    {
        Emulator other(with_link(dir / "taken"));
        fs::remove(dir / "taken");
        fs::create_symlink("/dev/null", dir / "taken");
    }
    EXPECT_EQ(fs::read_symlink(dir / "taken"), "/dev/null");
}

TEST(LinkPath, ThatIsARegularFileIsRefused) {
    const ScratchDir dir;
    std::ofstream(dir / "file") << "data";
    EmulatorOptions options;
    options.link_path = dir / "file";
    EXPECT_THROW(Emulator{options}, std::runtime_error);
    std::ifstream kept(dir / "file");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "data");
}

}  // namespace
}  // namespace emulator_test
