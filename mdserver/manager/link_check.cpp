/*
 * Decides whether the network link is up by running ethtool through posix_spawnp. Its standard
 * output is collected through a pipe, and the link counts as up when "yes" follows the "Link
 * detected: " marker. Pipe and SpawnActions release their POSIX resources on every return path.
 * CachedLinkCheck wraps any such check so that one answer is reused for a set time.
 */
#include "link_check.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// posix_spawnp passes the server's own environment to the child.
extern char** environ;

namespace mdserver {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // extra counts continuation bytes, and min is the smallest code point allowed for that
        // length; e.g. C0 80 decodes to 0, below min 0x80, and is refused as overlong.
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // text.size() - i includes the lead byte, so a sequence fits only when extra is smaller; a
        // lead E2 followed by a single byte at the end has extra 2 with 2 bytes left and is
        // refused.
        if (extra >= text.size() - i) return false;  // truncated sequence
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, the surrogate range and code points past U+10FFFF all fail here.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

class Pipe {
public:
    // O_CLOEXEC keeps both ends out of the child except for the copy that dup2 places on its
    // standard output, which does not carry the flag.
    Pipe() { ok_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return ok_; }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

private:
    // Resetting to -1 turns a second close, such as the destructor after close_write, into a
    // no-op.
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::optional<std::string> run_and_capture(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    Pipe out;
    if (!out.ok()) return std::nullopt;

    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out.write_end(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno; on failure Pipe's destructor
    // closes both ends.
    if (::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0)
        return std::nullopt;
    // The parent's write end must be closed, or read would never see end of file after the child
    // exits.
    out.close_write();

    std::string output;
    char buffer[4096];
    for (;;) {
        const auto n = ::read(out.read_end(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    // Reaps the child and retries when a signal interrupts the wait; the exit status is dropped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

bool link_detected(std::string_view output) {
    static constexpr std::string_view MARKER = "Link detected: ";
    if (!is_utf8(output)) return false;
    const auto first = output.find(MARKER);
    if (first == std::string_view::npos) return false;
    auto rest = output.substr(first + MARKER.size());
    // Only the text up to a second marker counts, so "Link detected: no" followed later by "Link
    // detected: yes" means down.
    if (const auto second = rest.find(MARKER); second != std::string_view::npos)
        rest = rest.substr(0, second);
    return rest.find("yes") != std::string_view::npos;
}

bool is_interface_up() {
#ifdef __linux__
    const auto output = run_and_capture({"ethtool", "enp1s0"});
    // nullopt, meaning ethtool could not be started, counts as down.
    return output && link_detected(*output);
#else
    return true;
#endif
}

CachedLinkCheck::CachedLinkCheck(std::function<bool()> check,
                                 std::chrono::steady_clock::duration reuse)
    : check_(std::move(check)), reuse_(reuse) {}

bool CachedLinkCheck::is_up() {
    const auto now = std::chrono::steady_clock::now();
    // The first call always checks. With a reuse of 1 s, calls at 0 s and 0.5 s share one check,
    // and a call at 1.0 s runs it again.
    if (!checked_at_ || now - *checked_at_ >= reuse_) {
        up_ = check_();
        checked_at_ = now;
    }
    return up_;
}

}  // namespace mdserver
