// Calls per second and latency of the XML-RPC endpoint on loopback, beside Python's
// standard-library server answering the same payloads, with the same client. The server's
// CPU time per call is reported too: on a busy machine it is steadier than wall time.
// Usage: bench_xmlrpc [seconds per case]
#include <time.h>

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

typegate::Value small_answer() {
    return typegate::Map{}.set("status_code", 0).set("status_msg", "OK");
}

// An IV-curve as get_ivc answers it: two arrays of doubles and the status pair.
typegate::Value curve_answer() {
    typegate::List current, voltage;
    for (int i = 0; i < POINTS; ++i) {
        current.push_back(std::sin(i * 0.001) * 5);
        voltage.push_back(std::cos(i * 0.001) * 12);
    }
    return typegate::Map{}
        .set("current", current)
        .set("voltage", voltage)
        .set("status_code", 0)
        .set("status_msg", "OK");
}

// CPU time of the calling thread: the serving thread when called from a method.
double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

double server_cpu_seconds(unsigned short port) {
    return xmlrpc::call(HOST, port, "cpu_seconds").as<double>();
}

struct Figures {
    double calls_per_second = 0;
    double median_ms = 0;
    double p99_ms = 0;
    double server_cpu_ms = 0;  // per call
};

Figures measure(unsigned short port, const char* method, double seconds) {
    const double cpu_before = server_cpu_seconds(port);
    std::vector<double> latencies;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto before = Clock::now();
        xmlrpc::call(HOST, port, method);
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu_ms = (server_cpu_seconds(port) - cpu_before) * 1e3 / latencies.size();
    std::sort(latencies.begin(), latencies.end());
    return {latencies.size() / elapsed, latencies[latencies.size() / 2],
            latencies[latencies.size() * 99 / 100], cpu_ms};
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
    endpoint.add_method(
        "cpu_seconds", [](const typegate::List&) { return typegate::Value(thread_cpu_seconds()); });
    std::atomic<bool> stopping{false};
    std::thread serving([&] {
        while (!stopping) endpoint.handle_request();
    });
    PythonBaseline python;

    std::printf("%-6s %-8s %12s %12s %12s %16s\n", "call", "server", "calls/s", "median ms",
                "p99 ms", "server CPU ms");
    for (const char* method : {"small", "curve"}) {
        const auto ours = measure(endpoint.port(), method, seconds);
        const auto theirs = measure(python.port(), method, seconds);
        for (const auto& [server, f] : {std::pair{"ours", ours}, std::pair{"python", theirs}})
            std::printf("%-6s %-8s %12.1f %12.3f %12.3f %16.3f\n", method, server,
                        f.calls_per_second, f.median_ms, f.p99_ms, f.server_cpu_ms);
        std::printf(
            "%-6s ratio ours/python: calls/s x%.2f, median latency x%.2f, server CPU per call "
            "x%.3f\n",
            method, ours.calls_per_second / theirs.calls_per_second,
            ours.median_ms / theirs.median_ms, ours.server_cpu_ms / theirs.server_cpu_ms);
    }

    stopping = true;
    xmlrpc::call(HOST, endpoint.port(), "small");
    serving.join();
}
