// The real measurer against the instrument emulator on a pseudo-terminal.
//
// Baseline in the same run: one register write with its accept test on a bare connection to
// the same emulator. Each benchmark reports its time as a multiple of that exchange
// ("x_exchange"); with the exchanges a call makes beside it, the difference is what the
// measurer adds on top of the line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "instrument_emulator/emulator.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/measurers/real/measurer_real.hpp"
#include "mdserver/tests/support/frame_tap.hpp"

namespace {

using mdserver::RealMeasurer;
using mdserver::Settings;

instrument_emulator::EmulatorOptions instant_emulator() {
    instrument_emulator::EmulatorOptions options;
    options.time_scale = 0;  // no instrument time: the link alone is measured
    options.load = {instrument_emulator::LoadKind::open, 0};
    return options;
}

Settings settings_for(double frequency, double voltage, double current) {
    Settings settings;
    settings.probe_signal_frequency = frequency;
    settings.max_voltage = voltage;
    settings.max_current = current;
    return settings;
}

// Mean seconds of one register write on a bare connection.
double exchange_seconds(const std::string& device) {
    md_measurer_lib::ASAMeasurer connection(device);
    constexpr int EXCHANGES = 300;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < EXCHANGES; ++i) connection.set_probe_signal_frequency(1000 + i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           EXCHANGES;
}

// Times the loop body by hand, so that set-up inside the loop is left out.
class Stopwatch {
public:
    explicit Stopwatch(benchmark::State& state) : state_(state) {}
    template <class F>
    void time(F f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state_.SetIterationTime(took.count());
        total_s_ += took.count();
        ++calls_;
    }
    double seconds_per_call() const { return calls_ == 0 ? 0 : total_s_ / calls_; }

private:
    benchmark::State& state_;
    double total_s_ = 0;
    int calls_ = 0;
};

void report(benchmark::State& state, const Stopwatch& stopwatch, double baseline_s) {
    state.counters["baseline_us"] = baseline_s * 1e6;
    state.counters["x_exchange"] = stopwatch.seconds_per_call() / baseline_s;
}

// The frames one call puts on the line, counted through a tap once.
template <class F>
double frames_of(const std::string& device, F call) {
    real_measurer_testing::FrameTap tap(device);
    RealMeasurer measurer(tap.path());
    measurer.set_coefficients(mdserver::initialize_coefficients());
    measurer.set_settings(settings_for(100000, 2.0, 1.0));
    tap.clear();
    call(measurer);
    return static_cast<double>(tap.requests().size());
}

// One application of settings, alternating between two modes so that every register changes.
void BM_SetSettings(benchmark::State& state) {
    instrument_emulator::Emulator emulator(instant_emulator());
    const double baseline = exchange_seconds(emulator.device_path());
    const double exchanges = frames_of(emulator.device_path(), [](RealMeasurer& m) {
        m.set_settings(settings_for(100000, 1.0, 0.5));
    });
    RealMeasurer measurer(emulator.device_path());
    measurer.set_coefficients(mdserver::initialize_coefficients());
    bool low = true;
    Stopwatch stopwatch(state);
    for (auto _ : state) {
        stopwatch.time([&] {
            measurer.set_settings(low ? settings_for(100000, 1.0, 0.5)
                                      : settings_for(100000, 2.0, 1.0));
        });
        low = !low;
    }
    report(state, stopwatch, baseline);
    state.counters["exchanges"] = exchanges;
}
BENCHMARK(BM_SetSettings)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first use of the table: 380 records read from the EEPROM, 6 words each.
void BM_FirstTableLoad(benchmark::State& state) {
    instrument_emulator::Emulator emulator(instant_emulator());
    const double baseline = exchange_seconds(emulator.device_path());
    Stopwatch stopwatch(state);
    for (auto _ : state) {
        RealMeasurer measurer(emulator.device_path());
        stopwatch.time([&] { benchmark::DoNotOptimize(measurer.get_coefficients()); });
    }
    report(state, stopwatch, baseline);
    state.counters["exchanges"] = 6 * 380;
}
BENCHMARK(BM_FirstTableLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

// Open calibration of every row and the save of the table, the instrument measuring at once.
void BM_FullOpenCalibration(benchmark::State& state) {
    instrument_emulator::Emulator emulator(instant_emulator());
    const double baseline = exchange_seconds(emulator.device_path());
    RealMeasurer measurer(emulator.device_path());
    measurer.get_coefficients();
    measurer.set_settings(settings_for(100000, 1.0, 0.5));
    measurer.get_settings();
    // The 760 progress lines would bury the results.
    std::ostringstream progress;
    auto* console = std::cout.rdbuf(progress.rdbuf());
    Stopwatch stopwatch(state);
    for (auto _ : state) stopwatch.time([&] { measurer.calibrate(mdserver::FULL_OPEN_CALIBRATE); });
    std::cout.rdbuf(console);
    report(state, stopwatch, baseline);
}
BENCHMARK(BM_FullOpenCalibration)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
