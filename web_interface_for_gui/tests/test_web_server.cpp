// The web page server on real sockets on loopback, serving a site made for each test.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "mdserver/tests/support/eventually.hpp"
#include "mdserver/tests/support/log_capture.hpp"
#include "web_interface_for_gui/web_interface_for_gui.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using web_interface::WebRun;

using testing_support::eventually;

// Counts each signal. The counters are atomic because the server thread emits while the test
// thread polls them.
struct RecordedSignals final : web_interface::WebServerSignals {
    std::atomic<int> started{0}, failed{0}, stopped{0};
    void emit_web_server_started() override { ++started; }
    void emit_web_server_failed() override { ++failed; }
    void emit_web_server_stopped() override { ++stopped; }
};

struct Reply {
    // Gives an empty string for a missing header, so tests compare against "" for headers that
    // should be absent.
    std::string header(const std::string& lower_case_name) const {
        const auto found = headers.find(lower_case_name);
        return found == headers.end() ? std::string() : found->second;
    }
    std::string raw;  // everything the server sent before it closed the connection
    // Stays 0 when the reply has no blank line ending its head, for example when the server closed
    // without sending anything.
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// One request as a plain HTTP/1.0 client sends it; reads until the server closes.
Reply fetch(unsigned short port, const std::string& method, const std::string& target) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    // An HTTP/1.0 request without keep-alive lets the server close after answering, which ends the
    // read below.
    asio::write(socket, asio::buffer(fmt::format("{} {} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n",
                                                 method, target)));
    Reply reply;
    boost::system::error_code ec;
    // Reads until the connection ends. The error code is captured so that the expected end of file
    // does not throw.
    asio::read(socket, asio::dynamic_buffer(reply.raw), ec);
    const auto end_of_head = reply.raw.find("\r\n\r\n");
    if (end_of_head == std::string::npos) return reply;
    reply.body = reply.raw.substr(end_of_head + 4);
    std::istringstream head(reply.raw.substr(0, end_of_head));
    std::string line, version;
    std::getline(head, line);
    // A status line such as "HTTP/1.0 200 OK" gives the version "HTTP/1.0" and the status 200.
    std::istringstream(line) >> version >> reply.status;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Leading spaces after the colon are skipped, so "Content-Length: 22" is stored as
        // "content-length" → "22".
        reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return reply;
}

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes exactly, which matters for the PNG bytes and non-ASCII text.
    std::ofstream(path, std::ios::binary) << content;
}

// A port on loopback that nothing uses at the moment.
unsigned short free_port() {
    asio::io_context ioc;
    // Binding port 0 gets a port chosen by the system. The probe closes on return, so the port is
    // only free until someone else takes it.
    tcp::acceptor probe(ioc, {asio::ip::make_address_v4("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// The length is given explicitly because the bytes contain NULs, which would otherwise end the
// string early.
const std::string PNG_BYTES("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

class WebServerTest : public ::testing::Test {
protected:
    WebServerTest() {
        // The process id and a counter give each test its own directory, so runs and tests do not
        // collide.
        base =
            fs::temp_directory_path() / fmt::format("web_server_test_{}_{}", ::getpid(), counter++);
        site = base / "site";
        write_file(site / "index.html", "<html>главная</html>");
        write_file(site / "index_en.html", "<html>main page</html>");
        write_file(site / "static/css/common.css", "body { margin: 0; }");
        write_file(site / "static/images/K42.png", PNG_BYTES);
        write_file(site / "static/images/bg_page.gif", "GIF89a");
        write_file(site / "static/odd <name> & more.txt", "odd");
        write_file(site / "docs/index.htm", "<html>docs</html>");
        // This file lies beside the site, not inside it. The symlinks below test whether it can be
        // reached.
        write_file(base / "outside/secret.txt", "secret");
        // A relative link inside the site, which must be served. The next two links point outside
        // the site and must not be followed.
        fs::create_symlink("index_en.html", site / "alias.html");
        fs::create_symlink(base / "outside/secret.txt", site / "link_out.txt");
        fs::create_symlink(base / "outside", site / "dir_out");
        // The log file lives outside the site, so only the dedicated log path can return it.
        log_file = base / "program/log.txt";
        write_file(log_file, "");
    }
    ~WebServerTest() override {
        // The start flag is lowered and the stop flag raised, so the running attempt returns.
        // Waiting for it before the tree is removed keeps the server thread off deleted files.
        start = false;
        stop = true;
        if (run.valid()) run.wait();
        fs::remove_all(base);
    }

    void start_run(unsigned short port) {
        // The stop flag is cleared before the start flag is raised, so the new attempt does not
        // see a stop left over from the last one.
        stop = false;
        start = true;
        run = std::async(std::launch::async, [this, port] {
            return web_interface::run_web_server_once(
                [port] {
                    return web_interface::AddressAndPort{"127.0.0.1", port};
                },
                [this] { return start.load(); }, [this] { return stop.load(); }, &signals,
                {site, log_file}, 10ms);
        });
    }
    WebRun stop_run() {
        start = false;
        stop = true;
        // Blocks until the attempt ends and gives its outcome.
        return run.get();
    }
    // A server answering requests on a thread of its own until the test ends.
    unsigned short serving() {
        const auto port = free_port();
        start_run(port);
        // The started signal is emitted only after the acceptor listens, so requests sent after
        // this point are accepted.
        EXPECT_TRUE(eventually([&] { return signals.started == 1; }));
        return port;
    }

    // Shared by all fixtures in the process, so each test gets a new directory name.
    static inline int counter = 0;
    fs::path base, site, log_file;
    testing_support::LogCapture log;
    RecordedSignals signals;
    std::atomic<bool> start{false}, stop{false};
    std::future<WebRun> run;
};

TEST_F(WebServerTest, AnswersTheSiteFilesDirectoriesAndRedirects) {
    const auto port = serving();
    const struct {
        std::string method, target;
        int status;
        std::string content_type;
        std::string body;  // the whole body, or for listings a part of it
        std::string location;
    } cases[] = {
        {"GET", "/", 200, "text/html", "<html>главная</html>", ""},
        {"GET", "/index_en.html", 200, "text/html", "<html>main page</html>", ""},
        {"GET", "/index_en.html?lang=en", 200, "text/html", "<html>main page</html>", ""},
        {"GET", "/alias.html", 200, "text/html", "<html>main page</html>", ""},
        {"GET", "/static/css/common.css", 200, "text/css", "body { margin: 0; }", ""},
        {"GET", "/static/css/%63ommon.css", 200, "text/css", "body { margin: 0; }", ""},
        {"GET", "/static/images/K42.png", 200, "image/png", PNG_BYTES, ""},
        {"GET", "/static/images/bg_page.gif", 200, "image/gif", "GIF89a", ""},
        {"GET", "/docs/", 200, "text/html", "<html>docs</html>", ""},
        {"GET", "/static", 301, "", "", "/static/"},
        {"GET", "/static?page=2", 301, "", "", "/static/?page=2"},
        {"GET", "//static", 301, "", "", "/static/"},
        {"GET", "/static/", 200, "text/html; charset=utf-8", "<a href=\"css/\">css/</a>", ""},
        {"GET", "/static/", 200, "text/html; charset=utf-8",
         "<a href=\"odd%20%3Cname%3E%20%26%20more.txt\">odd &lt;name&gt; &amp; more.txt</a>", ""},
        {"GET", "/missing.html", 404, "", "", ""},
        {"GET", "/index.html/", 404, "", "", ""},
        {"HEAD", "/index_en.html", 200, "text/html", "", ""},
        {"HEAD", "/static", 301, "", "", "/static/"},
        {"POST", "/", 501, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto reply = fetch(port, c.method, c.target);
        EXPECT_EQ(reply.status, c.status);
        if (!c.content_type.empty()) {
            EXPECT_EQ(reply.header("content-type"), c.content_type);
        }
        if (!c.location.empty()) {
            EXPECT_EQ(reply.header("location"), c.location);
        }
        // Bodies are checked only for 200 answers. A listing case, whose expected body starts with
        // "<a ", only has to appear somewhere in the body.
        if (c.status != 200) continue;
        if (c.body.rfind("<a ", 0) == 0)
            EXPECT_NE(reply.body.find(c.body), std::string::npos) << reply.body;
        else
            EXPECT_EQ(reply.body, c.body);
    }
    // A HEAD answer announces the length of the body it leaves out.
    EXPECT_EQ(fetch(port, "HEAD", "/index_en.html").header("content-length"), "22");
}

TEST_F(WebServerTest, NothingOutsideTheSiteIsReachable) {
    const auto port = serving();
    // The targets are a plain climb, encoded climbs, a target without a leading slash, and
    // symlinks leading out. All must give 404, even "/dir_out" without a slash, which gives no
    // redirect.
    for (const std::string target :
         {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt",
          "/static/..%2f..%2f..%2foutside%2fsecret.txt", "../outside/secret.txt", "/link_out.txt",
          "/dir_out/secret.txt", "/dir_out/", "/dir_out"}) {
        SCOPED_TRACE(target);
        const auto reply = fetch(port, "GET", target);
        EXPECT_EQ(reply.status, 404);
        // The whole raw reply, headers included, must not leak the outside file's content.
        EXPECT_EQ(reply.raw.find("secret"), std::string::npos);
    }
}

TEST_F(WebServerTest, GetOfTheLogPathAnswersTheLogFileAsItIs) {
    const auto port = serving();
    // An empty log file is still an answer: 200 with an empty body.
    const auto empty = fetch(port, "GET", "/log.txt");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("content-type"), "text/plain");
    EXPECT_EQ(empty.body, "");

    const std::string lines =
        "2024-01-01 10:00:00,000 - INFO - server.run_server: Server was stopped\n\xd0\x96\x00\n";
    write_file(log_file, lines);
    const auto full = fetch(port, "GET", "/log.txt");
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.body, lines);

    // Only a GET of exactly that path is the log.
    EXPECT_EQ(fetch(port, "GET", "/log.txt?x=1").status, 404);
    EXPECT_EQ(fetch(port, "HEAD", "/log.txt").status, 404);
    // This resolves to the same file name, but the log is matched only by the exact target, so the
    // site lookup finds nothing.
    EXPECT_EQ(fetch(port, "GET", "/static/../log.txt").status, 404);

    // Without a log file the client gets no answer at all, and the server goes on.
    fs::remove(log_file);
    // When the log cannot be read, the connection closes with nothing sent, so the raw reply is
    // empty.
    EXPECT_EQ(fetch(port, "GET", "/log.txt").raw, "");
    EXPECT_EQ(fetch(port, "GET", "/").status, 200);
}

TEST_F(WebServerTest, StopsWithinASecondAndBindsTheSamePortAgainAtTheNextStart) {
    const auto port = serving();
    EXPECT_TRUE(log.has(
        fmt::format(" - INFO - web_interface_for_gui.create_web_server: Web-server is listening "
                    "address 127.0.0.1:{}",
                    port)));
    {
        // A port check connects and leaves without a request.
        asio::io_context ioc;
        // Connecting and closing without a request ends the server's read with end of stream. The
        // next fetch shows that the server was not held up by it.
        tcp::socket probe(ioc);
        probe.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    }
    EXPECT_EQ(fetch(port, "GET", "/").status, 200);

    start = false;
    stop = true;
    // The stop flag is read only between requests, so the run ends after at most one accept
    // timeout. The test allows five seconds.
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(run.get(), WebRun::stopped);
    EXPECT_EQ(signals.stopped, 1);
    EXPECT_EQ(
        log.count(" - INFO - web_interface_for_gui.run_web_server_once: Web-server was stopped"),
        1);

    // Binding the same port right after the stop works because the acceptor sets reuse_address.
    start_run(port);
    ASSERT_TRUE(eventually([&] { return signals.started == 2; }));
    EXPECT_EQ(fetch(port, "GET", "/index_en.html").status, 200);
    EXPECT_EQ(stop_run(), WebRun::stopped);
    EXPECT_EQ(signals.failed, 0);
}

TEST_F(WebServerTest, ABusyPortIsReportedAndTheNextStartTriesAgain) {
    asio::io_context ioc;
    // Without address reuse this acceptor keeps the port, so the server's bind fails.
    auto holder = std::make_unique<tcp::acceptor>(
        ioc, tcp::endpoint{asio::ip::make_address_v4("127.0.0.1"), 0},
        /*reuse_addr=*/false);
    const auto port = holder->local_endpoint().port();

    start_run(port);
    ASSERT_TRUE(eventually([&] { return signals.failed == 1; }));
    EXPECT_EQ(log.count(fmt::format(
                  " - ERROR - web_interface_for_gui.create_web_server: Failed to start web-server "
                  "at port {}",
                  port)),
              1);
    // No second attempt while the start flag stays up.
    EXPECT_EQ(stop_run(), WebRun::failed);
    EXPECT_EQ(signals.failed, 1);
    EXPECT_EQ(signals.stopped, 1);
    // The failed path emits the stopped signal but does not log the normal stop message.
    EXPECT_FALSE(log.has("Web-server was stopped"));

    holder.reset();
    start_run(port);
    // The count is 1 because the attempt above failed without emitting started.
    ASSERT_TRUE(eventually([&] { return signals.started == 1; }));
    EXPECT_EQ(fetch(port, "GET", "/").status, 200);
    EXPECT_EQ(stop_run(), WebRun::stopped);
}

TEST(WebServer, CreationFailsOnAnAddressThatIsNotHere) {
    testing_support::LogCapture log;
    RecordedSignals signals;
    EXPECT_EQ(web_interface::create_web_server("192.0.2.1", 8080, &signals), nullptr);
    EXPECT_EQ(web_interface::create_web_server("127.0.0.1", 70000, &signals), nullptr);
    // Each failed creation emits the failed signal once.
    EXPECT_EQ(signals.failed, 2);
    EXPECT_TRUE(log.has("Failed to start web-server at port 8080"));
    EXPECT_TRUE(log.has("Failed to start web-server at port 70000"));
}

}  // namespace
