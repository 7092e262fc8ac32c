// Calls per second and latency of the XML-RPC endpoint on loopback, beside Python's
// standard-library server answering the same payloads. Usage: bench_xmlrpc [seconds per case]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "xmlrpc/client.hpp"
#include "xmlrpc/endpoint.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* HOST = "127.0.0.64";
constexpr int POINTS = 10000;

typegate::Value small_answer() { return typegate::Map{}.set("status_code", 0).set("status_msg", "OK"); }

// An IV-curve as get_ivc answers it: two arrays of doubles and the status pair.
typegate::Value curve_answer() {
    typegate::List current, voltage;
    for (int i = 0; i < POINTS; ++i) {
        current.push_back(std::sin(i * 0.001) * 5);
        voltage.push_back(std::cos(i * 0.001) * 12);
    }
    return typegate::Map{}.set("current", current).set("voltage", voltage).set("status_code", 0).set("status_msg", "OK");
}

struct Figures {
    double calls_per_second = 0;
    double median_ms = 0;
    double p99_ms = 0;
};

Figures measure(unsigned short port, const char* method, double seconds) {
    std::vector<double> latencies;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto before = Clock::now();
        xmlrpc::call(HOST, port, method);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    return {latencies.size() / elapsed, latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100]};
}

// The Python baseline server, running until its "quit" method is called.
class PythonBaseline {
public:
    PythonBaseline() {
        pipe_ = ::popen((std::string(PYTHON3) + " " + BASELINE_SCRIPT + " " + HOST).c_str(), "r");
        unsigned port = 0;
        if (!pipe_ || std::fscanf(pipe_, "port %u", &port) != 1) {
            std::fprintf(stderr, "the Python baseline did not start\n");
            std::exit(1);
        }
        port_ = static_cast<unsigned short>(port);
    }
    ~PythonBaseline() {
        xmlrpc::call(HOST, port_, "quit");
        ::pclose(pipe_);
    }
    unsigned short port() const { return port_; }

private:
    FILE* pipe_ = nullptr;
    unsigned short port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

    xmlrpc::Endpoint endpoint(HOST, 0);
    endpoint.add_method("small", [](const typegate::List&) { return small_answer(); });
    const auto curve = curve_answer();
    endpoint.add_method("curve", [&curve](const typegate::List&) { return curve; });
    std::atomic<bool> stopping{false};
    std::thread serving([&] {
        while (!stopping) endpoint.handle_request();
    });
    PythonBaseline python;

    std::printf("%-6s %-8s %12s %12s %12s\n", "call", "server", "calls/s", "median ms", "p99 ms");
    for (const char* method : {"small", "curve"}) {
        const auto ours = measure(endpoint.port(), method, seconds);
        const auto theirs = measure(python.port(), method, seconds);
        std::printf("%-6s %-8s %12.1f %12.3f %12.3f\n", method, "ours", ours.calls_per_second, ours.median_ms, ours.p99_ms);
        std::printf("%-6s %-8s %12.1f %12.3f %12.3f\n", method, "python", theirs.calls_per_second, theirs.median_ms,
                    theirs.p99_ms);
        std::printf("%-6s ratio (ours / python): calls/s x%.1f, median latency x%.2f\n", method,
                    ours.calls_per_second / theirs.calls_per_second, ours.median_ms / theirs.median_ms);
    }

    stopping = true;
    xmlrpc::call(HOST, endpoint.port(), "small");
    serving.join();
}
