// The asa-emulator program: device path on its first output line, control lines on standard
// input, serving on after the input ends, and a clean exit on SIGTERM.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"

extern char** environ;

namespace emulator_test {
namespace {

namespace fs = std::filesystem;

// The program with pipes on its standard input and output.
class Program {
public:
    explicit Program(std::vector<std::string> arguments) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        arguments.insert(arguments.begin(), ASA_EMULATOR_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int error =
            ::posix_spawn(&pid_, ASA_EMULATOR_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (error != 0) throw std::runtime_error("posix_spawn");
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_input();
        ::close(output_);
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void close_input() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // One line of output, without its newline; empty after 10 s without one.
    std::string line() {
        std::string text;
        char c;
        pollfd pfd{output_, POLLIN, 0};
        while (::poll(&pfd, 1, 10000) > 0 && ::read(output_, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    // Sends the signal and returns the exit status.
    int stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

TEST(ProgramRun, ServesUntilTerminatedAndCleansUp) {
    const ScratchDir dir;
    const std::string link = dir / "instrument";
    const std::string control = dir / "control";
    Program program(
        {"--link", link, "--control", control, "--time-scale", "0.001", "--load", "short"});
    const std::string device = program.line();
    ASSERT_TRUE(device.starts_with("/dev/pts/")) << device;
    EXPECT_EQ(fs::read_symlink(link), device);
    EXPECT_TRUE(fs::is_socket(control));

    program.send("press blue");
    EXPECT_EQ(program.line(), "ok");
    program.send("nonsense");
    EXPECT_EQ(program.line(), "error: unknown command 'nonsense'; try help");
    program.close_input();  // the end of the input does not end the service

    FrameClient client(link);
    EXPECT_EQ(client.get(0x02), 0x80000004u);
    client.set(0x11, 100000);  // point 10 a quarter of the way up the sine
    client.measure();
    EXPECT_NE(client.read_frame(0, 64).current[10], 0);  // the short circuit from --load

    const int status = program.stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(control)));
}

TEST(ProgramRun, RefusesBadArguments) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                      {"--link"},
                                                      {"--time-scale", "soon"},
                                                      {"--load", "inductor 1"}}) {
        Program program(arguments);
        const int status = program.stop(0);  // signal 0: only wait for the exit
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << arguments[0];
    }
}

}  // namespace
}  // namespace emulator_test
