// Frame exchanges per second and host CPU per exchange on a pseudo-terminal.
//
// Baselines in the same run: a bare write and read of the same 8-byte frames on the same
// pseudo-terminal (what the library adds), and the serial line's own limit: an 8-byte frame
// each way at 921600 baud, 8N1, is 160 bits, 173.6 us, so at most 5760 exchanges a second.
// The "CPU" column is the calling thread's CPU time, i.e. the host's cost per exchange.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "instrument_emulator/emulator.hpp"
#include "mdserver/md_measurer_lib/md_measurer_lib.hpp"
#include "mdserver/tests/support/pty_peer.hpp"

namespace {

using md_measurer_lib::ASAMeasurer;
using md_measurer_lib::testing::Frame;
using md_measurer_lib::testing::PtyPeer;

constexpr double LINE_EXCHANGES_PER_S = 921600.0 / (2 * 8 * 10);
const Frame REQUEST{0x53, 0x11, 0x00, 0x00, 0x03, 0xe8, 0x55, 0x66};

PtyPeer::Handler echo() {
    return [](const Frame& request, PtyPeer& peer) { peer.write(request); };
}

void report(benchmark::State& state, std::int64_t exchanges_per_iteration) {
    const auto exchanges = static_cast<double>(state.iterations() * exchanges_per_iteration);
    state.counters["exchanges/s"] = benchmark::Counter(exchanges, benchmark::Counter::kIsRate);
    state.counters["x_line_limit"] =
        benchmark::Counter(exchanges / LINE_EXCHANGES_PER_S, benchmark::Counter::kIsRate);
}

// Baseline: the frame written and its echo read with plain system calls.
void BM_BareFrameEcho(benchmark::State& state) {
    PtyPeer peer(echo());
    const int fd = ::open(peer.device().c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::uint8_t reply[8];
    for (auto _ : state) {
        if (::write(fd, REQUEST.data(), REQUEST.size()) != 8) state.SkipWithError("write");
        std::size_t got = 0;
        while (got < 8) {
            const auto n = ::read(fd, reply + got, 8 - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    report(state, 1);
}
BENCHMARK(BM_BareFrameEcho)->UseRealTime();

// send_command against a peer that echoes every frame.
void BM_SendCommandEcho(benchmark::State& state) {
    PtyPeer peer(echo());
    ASAMeasurer m(peer.device());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            m.send_command({REQUEST.data(), 2}, {REQUEST.data() + 2, 4}, {REQUEST.data() + 6, 2}));
    report(state, 1);
}
BENCHMARK(BM_SendCommandEcho)->UseRealTime();

instrument_emulator::EmulatorOptions quiet_emulator() {
    return {};
}

// One register write with its accept test, against the emulator.
void BM_SetRegisterEmulator(benchmark::State& state) {
    instrument_emulator::Emulator emulator(quiet_emulator());
    ASAMeasurer m(emulator.device_path());
    for (auto _ : state) m.set_probe_signal_frequency(1000);
    report(state, 1);
}
BENCHMARK(BM_SetRegisterEmulator)->UseRealTime();

// The whole calibration table: 380 records of 6 word reads each, against the emulator.
void BM_ReadAllCalibrationRecords(benchmark::State& state) {
    instrument_emulator::Emulator emulator(quiet_emulator());
    ASAMeasurer m(emulator.device_path());
    for (auto _ : state) {
        for (const auto& mode : md_measurer_lib::mode_table()) {
            const auto p = md_measurer_lib::get_params_for_mode_id(mode.mode_id);
            benchmark::DoNotOptimize(
                m.read_calibration_coefficients(p.frequency_hz, p.voltage_v, p.current_ma));
        }
    }
    report(state, 6 * md_measurer_lib::MODES_COUNT);
    // At the line's limit the table takes 2280 / 5760 s.
    state.counters["line_limit_s"] = 6 * md_measurer_lib::MODES_COUNT / LINE_EXCHANGES_PER_S;
}
BENCHMARK(BM_ReadAllCalibrationRecords)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
