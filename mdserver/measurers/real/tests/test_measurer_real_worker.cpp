// The real measurer under the measurer manager and its background worker, against the
// emulated instrument: every fault of the instrument ends in the status the worker records,
// and the reopen cycle finds an instrument that appears, goes and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/worker.hpp"
#include "mdserver/tests/support/emulated_instrument.hpp"
#include "mdserver/tests/support/eventually.hpp"

using namespace mdserver;
using namespace real_measurer_testing;
using namespace std::chrono_literals;
using testing_support::eventually;

namespace {

// The status the worker recorded for the first failure logged from here on. The worker logs
// each failure as it sets the status, and the next task may replace that status within
// microseconds, so the log line is the reliable witness.
std::optional<int> first_recorded_failure(const CapturedLog& log) {
    const auto text = log.text();
    const std::pair<const char*, int> lines[] = {
        {"Got RuntimeError during handling of task", ASA_CONNECTION_ERROR},
        {"Getting full info didn't success. Device is not connected: ", ASA_CONNECTION_ERROR},
        {"Got an error during handling of task", INTERNAL_SERVER_ERROR},
        {"Getting full info didn't success: ", INTERNAL_SERVER_ERROR},
    };
    std::optional<int> status;
    auto first = std::string::npos;
    for (const auto& [line, code] : lines) {
        const auto at = text.find(line);
        if (at < first) {
            first = at;
            status = code;
        }
    }
    return status;
}

struct RealWorker : ::testing::Test {
    TemporaryDirectory directory;
    const std::string link = (directory / "asa-instrument").string();
    TaskQueue queue;
    GlobalLastOperationStatus status;
    GeneralMeasurer manager{
        queue, status,
        MeasurerFactories{[](const std::string& port) -> std::shared_ptr<Measurer> {
                              return std::make_shared<RealMeasurer>(port, SHORT_TIMEOUTS);
                          },
                          make_virtual_measurer}};
    std::unique_ptr<BackgroundWorker> worker;  // stopped before anything it uses goes

    instrument_emulator::EmulatorOptions linked_emulator() {
        auto options = quick_emulator();
        options.link_path = link;
        return options;
    }

    void start_worker() {
        WorkerOptions options;
        options.diode_device = "/nonexistent/asa-lamp";
        options.link_check = [] { return true; };
        options.timings.empty_queue_pause = 20ms;
        options.timings.not_ready_pause = 20ms;
        options.timings.failed_temperature_read_pause = 20ms;
        worker = std::make_unique<BackgroundWorker>(queue, status, manager, options);
        worker->start();
    }

    // The instrument's probes are seen by the worker's passes, and the status reads `expected`.
    bool passes_read(instrument_emulator::Emulator& emulator, int blue_raw, int expected = ASA_OK) {
        if (emulator.control("temp blue " + std::to_string(blue_raw)).rfind("ok", 0) != 0)
            return false;
        return eventually([&] {
            const auto temperature = manager.get_temp_probes();
            return temperature && temperature->blue_temperature == blue_raw &&
                   status.get_status() == expected;
        });
    }

    void TearDown() override {
        if (worker) worker->stop();
    }
};

struct FaultCase {
    const char* control;
    enum { nothing, settings, measurement, long_measurement } then;
    int status;
    const char* failure;  // part of the failure's text
};

class InstrumentFault : public RealWorker, public ::testing::WithParamInterface<FaultCase> {};

}  // namespace

TEST_P(InstrumentFault, EndsInTheStatusOfItsFailureKind) {
    instrument_emulator::Emulator emulator(linked_emulator());
    start_worker();
    manager.open_measurer(REAL_MEASURER, link);
    ASSERT_TRUE(passes_read(emulator, 30));
    manager.set_triggering_mode("Manual");
    ASSERT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));

    {
        CapturedLog log;
        ASSERT_EQ(emulator.control(GetParam().control).rfind("ok", 0), 0u);
        // Sense 100 and limit 1000: a refused sense write leaves the resistors of the server's
        // default settings (sense 1000, limit 2000) in place.
        if (GetParam().then == FaultCase::settings)
            manager.set_settings(settings_for(100000, 1.0, 1.0, 512));
        if (GetParam().then == FaultCase::measurement) manager.measure();
        // 1.3 s delay, a 1 s period and 1000 points of 5 ms: 7.4 s at the instrument's pace.
        if (GetParam().then == FaultCase::long_measurement) {
            manager.set_settings(settings_for(1, 1.0, 0.5, 1000));
            manager.measure();
        }
        ASSERT_TRUE(eventually([&] { return first_recorded_failure(log).has_value(); }));
        EXPECT_EQ(first_recorded_failure(log), GetParam().status) << log.text();
        EXPECT_NE(log.text().find(GetParam().failure), std::string::npos) << log.text();
    }

    // Once the fault is gone, the reopen cycle brings the passes back; a failure of the
    // client's own work stays until the client queues work again.
    emulator.control("fault none");
    emulator.control("time-scale 0.001");
    EXPECT_TRUE(passes_read(emulator, 31,
                            GetParam().then == FaultCase::nothing ? ASA_OK : GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstrumentFault,
    ::testing::Values(
        FaultCase{"fault silent", FaultCase::nothing, ASA_CONNECTION_ERROR,
                  "Correct response was not received within 0.5 s"},
        FaultCase{"fault short 5", FaultCase::nothing, ASA_CONNECTION_ERROR,
                  "Expected 8 bytes. Got 5"},
        FaultCase{"fault wrong-id", FaultCase::nothing, ASA_CONNECTION_ERROR,
                  "is not equal to Request ID"},
        // A late reply fails its own exchange or, arriving later, the next one's ID check.
        FaultCase{"fault slow 1000", FaultCase::nothing, ASA_CONNECTION_ERROR, ""},
        FaultCase{"fault refuse 11", FaultCase::settings, ASA_CONNECTION_ERROR,
                  "Command 53.11. Device didn’t accept"},
        // The read-back never matches: five attempts, then a connection error.
        FaultCase{"fault refuse 13", FaultCase::settings, ASA_CONNECTION_ERROR,
                  "Settings were not applied after 5 attempts, mismatched: current_sense_mode, "
                  "current_limit_mode"},
        // Not ready in the host's 5 s: a timeout, which the worker reports as an internal error.
        FaultCase{"time-scale 1", FaultCase::long_measurement, INTERNAL_SERVER_ERROR,
                  "task_to_measure: Measurement was not completed in 5.0 s."}));

TEST_F(RealWorker, ServerStartedWithoutInstrumentFindsItWhenItAppears) {
    CapturedLog log;
    start_worker();
    manager.open_measurer(REAL_MEASURER, link);
    EXPECT_TRUE(eventually([&] { return log.count("Failed to open COM-port " + link) >= 2; }));
    EXPECT_EQ(first_recorded_failure(log), INTERNAL_SERVER_ERROR) << log.text();
    EXPECT_TRUE(manager.get_settings().has_value()) << "cached reads still answer";

    instrument_emulator::Emulator emulator(linked_emulator());
    EXPECT_TRUE(passes_read(emulator, 33));
    EXPECT_GE(log.count("Real measurer with " + link + " port was reopened"), 1u);
}

TEST_F(RealWorker, UnpluggedInstrumentIsFoundAgainWhenReplugged) {
    instrument_emulator::Emulator emulator(linked_emulator());
    start_worker();
    manager.open_measurer(REAL_MEASURER, link);
    ASSERT_TRUE(passes_read(emulator, 30));

    CapturedLog log;
    ASSERT_EQ(emulator.control("unplug").rfind("ok", 0), 0u);
    EXPECT_TRUE(eventually([&] { return log.count("Failed to open COM-port " + link) >= 1; }));
    EXPECT_TRUE(first_recorded_failure(log).has_value());

    ASSERT_EQ(emulator.control("replug").rfind("ok", 0), 0u);
    EXPECT_TRUE(passes_read(emulator, 34));
    manager.set_settings(settings_for(25000, 2.0, 5.0, 300));
    EXPECT_TRUE(eventually([&] {
        const auto settings = manager.get_settings();
        return settings->probe_signal_frequency == 25000 && settings->max_current == 5.0 &&
               status.get_status() == ASA_OK;
    }));
}

// The table is read word by word after every (re)opening; an instrument unplugged meanwhile
// must be looked for again, and found once it is back.
TEST_F(RealWorker, InstrumentUnpluggedWhileItsTableLoadsIsFoundWhenReplugged) {
    instrument_emulator::Emulator emulator(linked_emulator());
    ASSERT_EQ(emulator.control("fault slow 5"), "ok");  // 2280 words: a load of about 11 s
    CapturedLog log;
    start_worker();
    manager.open_measurer(REAL_MEASURER, link);
    ASSERT_TRUE(eventually(
        [&] { return log.count("Added task to read coefficients from measurer") >= 1; }));
    ASSERT_EQ(emulator.control("unplug"), "ok");
    EXPECT_TRUE(eventually([&] {
        return log.count("Coefficients of measurer has not been read: ") >= 1 &&
               log.count("Added task to reopen real measurer") >= 1;
    })) << log.text();
    EXPECT_TRUE(eventually([&] { return status.get_status() < 0; })) << "a failed pass";

    ASSERT_EQ(emulator.control("fault none"), "ok");
    ASSERT_EQ(emulator.control("replug").rfind("ok", 0), 0u);
    EXPECT_TRUE(passes_read(emulator, 35));

    // And it measures again.
    manager.set_triggering_mode("Manual");
    manager.set_settings(settings_for(100000, 1.0, 0.5, 200));
    manager.measure();
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);
    EXPECT_TRUE(eventually([&] { return status.get_status() != ASA_IN_PROGRESS; }));
    EXPECT_EQ(status.get_status(), ASA_OK) << log.text();
    const auto curve = manager.get_measurement();
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->voltage.size(), 200u);
    EXPECT_GT(*std::max_element(curve->voltage.begin(), curve->voltage.end()), 0.1);
}
