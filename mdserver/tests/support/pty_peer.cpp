/*
 * Implements the scripted instrument on a pseudo-terminal. The constructor opens a non-blocking
 * master, keeps a raw slave open and starts a serving thread. That thread polls the master, cuts
 * the incoming bytes into 8-byte requests, records each one under the mutex and passes it to the
 * handler, which may answer through write(). hang_up stops and joins the thread before it closes
 * the master, so serve never reads a closed descriptor. reply_to and hex build byte frames for
 * handlers and expectations.
 */
#include "mdserver/tests/support/pty_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace md_measurer_lib::testing {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyPeer::PtyPeer(Handler handler) : handler_(std::move(handler)) {
    // Non-blocking, so that a peer whose connection stopped reading still ends.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt/unlockpt");
    device_ = ::ptsname(master_);
    // Without an open slave the master reports a hang-up; keep one open for the peer's life.
    slave_keepalive_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_keepalive_ < 0) fail("open slave");
    // Raw mode on the slave keeps the line discipline from echoing or rewriting the binary frames.
    termios raw{};
    ::tcgetattr(slave_keepalive_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_keepalive_, TCSANOW, &raw);
    thread_ = std::thread([this] { serve(); });
}

PtyPeer::~PtyPeer() {
    hang_up();
    ::close(slave_keepalive_);
}

// Partial writes advance the span and the loop sends the rest. On EAGAIN it waits up to 100 ms for
// room, unless stopping. Any other error, or a master already closed by hang_up, drops the
// remaining bytes without a report.
void PtyPeer::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && master_ >= 0) {
        const auto n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && !stop_) {
                pollfd pfd{master_, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return;  // the connection is gone; the test sees that on its side
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

// A second call finds the thread not joinable and master_ at -1, so an explicit hang_up followed
// by the destructor closes the master once.
void PtyPeer::hang_up() {
    // The serving thread is the only other user of the master; it ends before the close.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(std::exchange(master_, -1));
}

std::vector<Frame> PtyPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void PtyPeer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void PtyPeer::serve() {
    // pending keeps bytes across reads: a read of 5 bytes and then one of 11 yields two requests
    // and leaves nothing over.
    Frame pending;
    while (!stop_) {
        const int fd = master_;
        pollfd pfd{fd, POLLIN, 0};
        // The 20 ms poll bounds how long a set stop_ goes unnoticed. Failed or empty reads just
        // loop.
        if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN)) continue;
        std::uint8_t buf[4096];
        const auto n = ::read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        pending.insert(pending.end(), buf, buf + n);
        while (pending.size() >= 8) {
            const Frame request(pending.begin(), pending.begin() + 8);
            pending.erase(pending.begin(), pending.begin() + 8);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            // The handler runs outside the lock, so it may call requests() or write() without
            // deadlocking.
            handler_(request, *this);
        }
    }
}

// Frames from serve always have 8 bytes. Request 01 02 … with data AA gives 01 02 AA 55 66.
Frame reply_to(const Frame& request, std::span<const std::uint8_t> data) {
    Frame reply{request[0], request[1]};
    for (const auto b : data) reply.push_back(b);
    reply.push_back(0x55);
    reply.push_back(0x66);
    return reply;
}

Frame hex(const std::string& text) {
    Frame bytes;
    std::string digits;
    for (const char c : text)
        if (c != '.' && c != ' ') digits += c;
    // An odd final digit is dropped: "5311 2" becomes 53 11.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace md_measurer_lib::testing
