// Rate at which queued measurement tasks complete through the manager and the worker,
// against the same measurements made directly (baseline).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/worker.hpp"
#include "mdserver/measurers/virtual/measurer_virtual.hpp"

namespace {

using namespace mdserver;

// Only n_points differs from a default Settings; the benchmarks pass 512 or 10000.
Settings settings_with(int n_points) {
    Settings settings;
    settings.n_points = n_points;
    return settings;
}

// The virtual measurer, counting finished measurements.
class CountingMeasurer final : public Measurer {
public:
    // Every call is forwarded to the measurer's own VirtualMeasurer; measured_ is a reference, so
    // the counter must outlive the measurer.
    explicit CountingMeasurer(std::atomic<long>& measured) : measured_(measured) {}
    bool is_real() const override { return false; }
    bool has_coefficients() const override { return inner_.has_coefficients(); }
    std::optional<CoefficientTable> get_coefficients() override {
        return inner_.get_coefficients();
    }
    void set_coefficients(CoefficientTable table) override {
        inner_.set_coefficients(std::move(table));
    }
    Curve get_measurement() const override { return inner_.get_measurement(); }
    Settings get_settings() override { return inner_.get_settings(); }
    void set_settings(const Settings& settings) override { inner_.set_settings(settings); }
    void set_measurement_mode(const std::string& mode) override {
        inner_.set_measurement_mode(mode);
    }
    Buttons get_status_buttons() override { return inner_.get_status_buttons(); }
    Temperature get_temp_probes() override { return inner_.get_temp_probes(); }
    void measure() override {
        inner_.measure();
        // The count rises only after the inner measurement has returned, so it counts finished
        // measurements; it is atomic because the benchmark loop polls it with load() while
        // measurements run.
        ++measured_;
    }
    void calibrate(int type) override { inner_.calibrate(type); }

private:
    VirtualMeasurer inner_;
    std::atomic<long>& measured_;
};

// The baseline: the same VirtualMeasurer called in a loop with no queue or worker, one item per
// iteration.
void BM_DirectMeasure(benchmark::State& state) {
    VirtualMeasurer measurer;
    measurer.set_settings(settings_with(static_cast<int>(state.range(0))));
    for (auto _ : state) measurer.measure();
    state.SetItemsProcessed(state.iterations());
}

// Batches of 64 manual measurements queued at once, waited for until all have finished.
void BM_QueuedMeasure(benchmark::State& state) {
    constexpr int BATCH = 64;
    std::atomic<long> measured{0};
    TaskQueue queue;
    GlobalLastOperationStatus status;
    MeasurerFactories factories;
    // The factory hands out the counting measurer, so the virtual measurer that the manager opens
    // counts into measured.
    factories.make_virtual = [&] { return std::make_shared<CountingMeasurer>(measured); };
    GeneralMeasurer manager{queue, status, factories};
    WorkerOptions options;
    options.diode_device = "/nonexistent/bench-lamp";
    options.link_check = [] { return true; };
    BackgroundWorker worker{queue, status, manager, options};
    manager.open_measurer(VIRTUAL_MEASURER, "");
    manager.set_triggering_mode("Manual");
    manager.set_settings(settings_with(static_cast<int>(state.range(0))));
    worker.start();

    // target grows by 64 each iteration and measured is never reset, so after k iterations the
    // loop waits until 64k measurements have finished, which is exactly this batch plus all
    // earlier ones.
    long target = 0;
    for (auto _ : state) {
        target += BATCH;
        for (int i = 0; i < BATCH; ++i) manager.measure();
        while (measured.load() < target) std::this_thread::yield();
    }
    // Counting 64 items per iteration makes the items-per-second figure directly comparable with
    // the direct baseline.
    state.SetItemsProcessed(state.iterations() * BATCH);
    worker.stop();
}

// Real time is used because in the queued case the measurements run off the benchmark thread,
// whose own CPU time would miss them.
BENCHMARK(BM_DirectMeasure)->Arg(512)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueuedMeasure)->Arg(512)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
