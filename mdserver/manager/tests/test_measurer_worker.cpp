// The background worker with a scripted measurer: status transitions, the overheat hold,
// failures of each kind, reopening, indicator lines and the idle pace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/worker.hpp"
#include "mdserver/measurers/measurer_failure.hpp"
#include "mdserver/tests/support/eventually.hpp"
#include "mdserver/tests/support/fake_measurer.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace {

using namespace mdserver;
using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::FakeMeasurer;
using testing_support::LogCapture;

// Statuses seen by the measurer at chosen calls, for transitions too quick to poll.
class StatusLog {
public:
    void add(int status) {
        std::lock_guard lock(mutex_);
        seen_.push_back(status);
    }
    std::vector<int> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> seen_;
};

// Holds the worker inside the first call of one operation of the fake until released.
// Shared, so that a worker still leaving the call never meets a destroyed hold.
class Hold {
public:
    // `then` runs once released (it may throw, as a failing call does).
    static std::shared_ptr<Hold> on(FakeMeasurer& fake, const std::string& operation,
                                    std::function<void()> then = {}) {
        // The hook keeps a shared pointer to the hold, so the hold lives as long as the fake keeps
        // the hook.
        auto hold = std::make_shared<Hold>();
        fake.on(operation, [hold, then] {
            hold->enter();
            if (then) then();
        });
        return hold;
    }
    void wait_entered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void enter() {
        std::unique_lock lock(mutex_);
        // Only the first call waits; later calls of the same operation pass straight through,
        // because entered_ stays true.
        if (entered_) return;
        entered_ = true;
        changed_.notify_all();
        // Keeps the calling worker inside the fake's operation until release().
        changed_.wait(lock, [this] { return released_; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

// Every value a poller can see, in order: a thread reads the status without pause and keeps
// each change.
class StatusTrace {
public:
    // The poller starts at construction and reads without pause, keeping a value only when it
    // differs from the last one kept, so repeats collapse: OK, OK, IN_PROGRESS is stored as OK,
    // IN_PROGRESS.
    explicit StatusTrace(const GlobalLastOperationStatus& status)
        : poller_([this, &status](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const int now = status.get_status();
                  std::lock_guard lock(mutex_);
                  if (seen_.empty() || seen_.back() != now) seen_.push_back(now);
              }
          }) {}
    std::vector<int> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Stops and joins before reading, so no value can be added after the result is taken.
    std::vector<int> stop() {
        poller_.request_stop();
        if (poller_.joinable()) poller_.join();
        return seen();
    }

private:
    std::mutex mutex_;
    std::vector<int> seen_;
    std::jthread poller_;
};

struct Worker : testing::Test {
    LogCapture log;
    TaskQueue queue;
    GlobalLastOperationStatus status;
    const std::shared_ptr<FakeMeasurer> fake = std::make_shared<FakeMeasurer>();
    const std::shared_ptr<FakeMeasurer> real_fake = std::make_shared<FakeMeasurer>(true);
    std::atomic<int> virtual_made{0};
    std::atomic<int> real_made{0};
    std::atomic<bool> link_up{true};
    std::atomic<int> link_checks{0};
    StatusLog seen_by_measurer;  // outlives the worker, which may still call the fake's hooks
    GeneralMeasurer manager{
        queue, status,
        MeasurerFactories{[this](const std::string&) -> std::shared_ptr<Measurer> {
                              ++real_made;
                              return real_fake;
                          },
                          [this]() -> std::shared_ptr<Measurer> {
                              ++virtual_made;
                              return fake;
                          }}};
    std::unique_ptr<BackgroundWorker> worker;  // stopped before anything it uses goes

    // Short pauses keep the tests quick; idle_pass_wait is not set, so the worker's own idle wait
    // applies.
    static WorkerTimings fast() {
        WorkerTimings timings;
        timings.empty_queue_pause = 20ms;
        timings.not_ready_pause = 20ms;
        timings.failed_temperature_read_pause = 20ms;
        return timings;
    }

    // A reuse of 0 ms makes every pass run the link check, and the default lamp path does not
    // exist, so the lamp port cannot open.
    void start(WorkerTimings timings = fast(), std::chrono::milliseconds link_reuse = 0ms,
               std::string diode_device = "/nonexistent/asa-lamp") {
        WorkerOptions options;
        options.diode_device = std::move(diode_device);
        // Counts the calls, so tests can see how often the link is really checked.
        options.link_check = [this] {
            ++link_checks;
            return link_up.load();
        };
        options.link_check_reuse = link_reuse;
        options.timings = timings;
        worker = std::make_unique<BackgroundWorker>(queue, status, manager, options);
        worker->start();
    }

    // Opens the scripted measurer of this type and waits for a complete pass.
    void open(const std::string& type = "virtual") {
        manager.open_measurer(type, "COM9");
        wait_for_pass(type);
    }

    void wait_for_pass(const std::string& type = "virtual") { wait_for_passes(1, type); }

    // Waits until `n` more passes have read the buttons, their last step.
    void wait_for_passes(int n, const std::string& type = "virtual") {
        // Buttons are read last in a pass, so a new get_status_buttons call marks a finished pass.
        const auto& measurer = type == "real" ? *real_fake : *fake;
        const int start = measurer.count("get_status_buttons");
        ASSERT_TRUE(eventually([&] { return measurer.count("get_status_buttons") >= start + n; }));
    }

    // Waits until the fake has been asked `n` more times for this call.
    void wait_for_calls(const std::string& call, int n) {
        const int start = fake->count(call);
        ASSERT_TRUE(eventually([&] { return fake->count(call) >= start + n; }));
    }
};

// A Manual measurement is client work: the status reads in progress while the measurer is inside
// measure, and ASA_OK once it returns.
TEST_F(Worker, ManualMeasurementIsInProgressUntilItEnds) {
    start();
    open();
    manager.set_triggering_mode("Manual");
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Blocks the worker inside measure until the test releases it.
    fake->on("measure", [&] {
        entered.set_value();
        released.wait();
    });
    manager.measure();
    entered.get_future().wait();
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);
    release.set_value();
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

// Only the measurement a client queued is client work; the ones an Auto chain queues for itself
// are not, so from the second one on they see ASA_OK.
TEST_F(Worker, LaterMeasurementsOfAnAutoChainLeaveTheStatusAlone) {
    auto& at_measure = seen_by_measurer;
    fake->on("measure", [&] { at_measure.add(status.get_status()); });
    start();
    open();
    manager.measure();
    ASSERT_TRUE(eventually([&] { return at_measure.seen().size() >= 4; }));
    const auto seen = at_measure.seen();
    // Ends the chain before the fixture goes.
    manager.set_triggering_mode("Manual");
    // The first one may find ASA_IN_PROGRESS (or ASA_OK, when a pass ended before it).
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], ASA_OK) << "measurement " << i;
}

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    int status;
    const char* log_tail;
};

// RuntimeFailure becomes ASA_CONNECTION_ERROR, while any other exception or thrown value becomes
// INTERNAL_SERVER_ERROR; the error stays through good passes until a new client call clears it.
TEST_F(Worker, FailedClientTaskIsRecordedByKindUntilTheClientQueuesWorkAgain) {
    const FailureCase cases[] = {
        {"device", [] { throw RuntimeFailure("Correct response was not received within 5.0 s"); },
         ASA_CONNECTION_ERROR,
         " - ERROR - measurer.background_thread_function: Got RuntimeError during handling of task "
         "task_to_calibrate: "
         "Correct response was not received within 5.0 s"},
        {"other runtime error", [] { throw std::runtime_error("not a device failure"); },
         INTERNAL_SERVER_ERROR,
         " - ERROR - measurer.background_thread_function: Got an error during handling of task "
         "task_to_calibrate: "
         "not a device failure"},
        {"argument", [] { throw std::invalid_argument("bad type"); }, INTERNAL_SERVER_ERROR,
         " - ERROR - measurer.background_thread_function: Got an error during handling of task "
         "task_to_calibrate: "
         "bad type"},
        {"not an exception", [] { throw 42; }, INTERNAL_SERVER_ERROR,
         " - ERROR - measurer.background_thread_function: Got an error during handling of task "
         "task_to_calibrate: "
         "unknown failure"},
    };
    start();
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holding the calibration lets the test read the status while the task is still running.
        auto held = Hold::on(*fake, "calibrate", c.fail);
        manager.calibrate(FAST_CLOSE_CALIBRATE);
        held->wait_entered();
        EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS) << "the call clears the last failure";
        held->release();
        ASSERT_TRUE(eventually([&] { return log.has(c.log_tail); }));
        EXPECT_TRUE(eventually([&] { return status.get_status() == c.status; }));
        wait_for_passes(3);
        EXPECT_EQ(status.get_status(), c.status) << "good passes do not hide it";
    }
    // Removes the hook, so the last calibration succeeds and replaces the recorded failure with
    // ASA_OK.
    fake->on("calibrate", {});
    manager.calibrate(FAST_CLOSE_CALIBRATE);
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

// A failing full-information pass is logged and recorded as worker status, RuntimeFailure as a
// connection error and another exception as an internal error; the first failure also reopens the
// virtual measurer, and a good pass brings back ASA_OK.
TEST_F(Worker, FailedPassIsRecordedAndReopensTheMeasurer) {
    start();
    open();
    fake->on("get_temp_probes", [] { throw RuntimeFailure("Expected 8 bytes. Got 0"); });
    ASSERT_TRUE(eventually([&] {
        return log.has(
            " - ERROR - measurer.task_to_get_full_info: Getting full info didn't success. Device "
            "is not "
            "connected: Expected 8 bytes. Got 0");
    }));
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_CONNECTION_ERROR; }));
    EXPECT_TRUE(eventually([&] {
        return log.has(" - INFO - measurer.reopen_measurer: Virtual measurer was reopened");
    }));
    EXPECT_GE(virtual_made, 2);

    fake->on("get_temp_probes", [] { throw std::logic_error("broken"); });
    ASSERT_TRUE(eventually([&] {
        return log.has(
            " - ERROR - measurer.task_to_get_full_info: Getting full info didn't success: broken");
    }));
    EXPECT_TRUE(eventually([&] { return status.get_status() == INTERNAL_SERVER_ERROR; }));

    fake->on("get_temp_probes", {});
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

// With a real measurer, the reopen after a failed pass goes through a queued task, which calls the
// real factory again.
TEST_F(Worker, FailedPassWithARealMeasurerQueuesItsReopening) {
    start();
    open("real");
    real_fake->on("get_status_buttons", [] { throw RuntimeFailure("no reply"); });
    ASSERT_TRUE(eventually([&] {
        return log.has(
            " - INFO - measurer.task_to_reopen_measurer: Real measurer with COM9 port was "
            "reopened");
    }));
    EXPECT_GE(real_made, 2);
    EXPECT_TRUE(log.has(" - INFO - measurer.reopen_measurer: Added task to reopen real measurer"));
}

// Once the alarm has been seen, queued work waits until both probes read at most 70, not merely
// until the alarm flag clears: 71 keeps it waiting, and 70 with 66 lets the calibration run.
TEST_F(Worker, OverheatHoldsEveryTaskUntilBothProbesAreAtMostSeventy) {
    fake->set_temperature({85, 40, true, false});
    fake->on("get_temp_probes",
             [] { std::this_thread::sleep_for(1ms); });  // a serial read takes time
    start();
    manager.open_measurer("virtual", "");
    ASSERT_TRUE(eventually([&] { return manager.alarm_overheat(); }));
    manager.calibrate(FAST_OPEN_CALIBRATE);
    // Twenty more reads with the calibration still unrun show that the hold lasts.
    wait_for_calls("get_temp_probes", 20);
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);

    fake->set_temperature({71, 40, false, false});  // no longer an alarm, but not cool enough yet
    wait_for_calls("get_temp_probes", 20);
    EXPECT_EQ(fake->count("calibrate 1"), 0);
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);

    fake->set_temperature({70, 66, false, false});
    EXPECT_TRUE(eventually([&] { return fake->count("calibrate 1") == 1; }));
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

// During the wait, reads that throw are logged each time and spaced by
// failed_temperature_read_pause, which is 20 ms here; the wait does not end because of them.
TEST_F(Worker, FailingReadsDuringTheOverheatWaitArePaced) {
    fake->set_temperature({40, 90, false, true});
    start();
    manager.open_measurer("virtual", "");
    ASSERT_TRUE(eventually([&] { return manager.alarm_overheat(); }));
    fake->on("get_temp_probes", [] { throw RuntimeFailure("no reply"); });
    const auto failed = [&] {
        return log.count(
            " - ERROR - measurer.task_to_get_full_info: Failed to get temperature of probes");
    };
    ASSERT_TRUE(eventually([&] { return failed() >= 1; }));
    const int before = failed();
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return failed() >= before + 5; })) << "the wait goes on";
    // Five more failures have at least four gaps between them, hence 4 × 20 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - since, 4 * 20ms) << "20 ms apart at least";
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);

    fake->on("get_temp_probes", {});
    fake->set_temperature({40, 60, false, false});
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

// Closing the measurer during the overheat wait lets the wait end, so a newly opened cool measurer
// runs its calibration.
TEST_F(Worker, ClosingTheMeasurerEndsTheOverheatWait) {
    fake->set_temperature({95, 95, true, true});
    fake->on("get_temp_probes", [] { std::this_thread::sleep_for(1ms); });
    start();
    manager.open_measurer("virtual", "");
    ASSERT_TRUE(eventually([&] { return manager.alarm_overheat(); }));
    manager.close_measurer();
    fake->set_temperature({40, 40, false, false});
    manager.open_measurer("virtual", "");
    manager.calibrate(FAST_CLOSE_CALIBRATE);
    EXPECT_TRUE(eventually([&] { return fake->count("calibrate 0") == 1; }));
}

// Passes with no measurer open leave a preset error in place and never queue a table load.
TEST_F(Worker, PassesWithoutAMeasurerLeaveTheStatusAlone) {
    status.set_status(ASA_CONNECTION_ERROR);
    server_logger().set_level(spdlog::level::debug);
    start();
    const bool passed = eventually([&] {
        return log.count(" - DEBUG - measurer.task_to_get_full_info: Getting full info started") >=
               5;
    });
    server_logger().set_level(spdlog::level::info);
    ASSERT_TRUE(passed);
    EXPECT_EQ(status.get_status(), ASA_CONNECTION_ERROR);
    EXPECT_EQ(log.count(" - INFO - measurer.ready: Added task to read coefficients from measurer"),
              0);
}

// With nothing queued, passes are spaced by the idle wait: five passes have four gaps, which the
// test expects to be at least 50 ms each.
TEST_F(Worker, IdleWorkerPacesItsPassesAndWakesForANewTask) {
    start();
    open();
    const auto since = std::chrono::steady_clock::now();
    wait_for_passes(5);
    EXPECT_GE(std::chrono::steady_clock::now() - since, 4 * 50ms) << "50 ms apart when idle";
    // The queue is drained after the stop, so the new worker starts from an empty queue.
    worker->stop();
    while (queue.try_pop()) {  // the stopped worker's next pass
    }

    // With a very long idle wait, a queued task still runs at once.
    WorkerTimings patient = fast();
    patient.idle_pass_wait = 60s;
    start(patient);
    // The push wakes the worker out of its 60 s wait, as the 5 s bound shows.
    manager.calibrate(FULL_CLOSE_CALIBRATE);
    EXPECT_TRUE(eventually([&] { return fake->count("calibrate 4") == 1; }, 5s));
}

// With a reuse time of 1000 ms, link checks stay at about one per elapsed second however many
// passes run.
TEST_F(Worker, LinkCheckResultIsReusedForASecond) {
    const auto since = std::chrono::steady_clock::now();
    start(fast(), 1000ms);
    open();
    wait_for_passes(30);  // 1.5 s at least
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since)
            .count();
    EXPECT_GE(link_checks, 1);
    // For example, after 1.5 s the cast gives 1 second, so at most 3 checks are allowed.
    EXPECT_LE(link_checks, seconds + 2) << "one check a second, whatever the passes";
}

// The lamp port cannot open here, yet the worker still works out the lines from status and link,
// and logs the open failure exactly once across all passes.
TEST_F(Worker, IndicatorLinesShowStatusAndLink) {
    start();
    open();
    const auto lines_are = [&](IndicatorLines want) {
        return eventually([&] { return worker->diode_lines() == want; });
    };
    EXPECT_TRUE(lines_are({.dtr = true, .rts = false}));

    fake->on("get_temp_probes",
             [] { throw RuntimeFailure("no reply"); });  // keeps the status an error
    EXPECT_TRUE(lines_are({.dtr = false, .rts = true}));

    link_up = false;
    EXPECT_TRUE(lines_are({.dtr = true, .rts = true}));

    fake->on("get_temp_probes", {});
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
    EXPECT_TRUE(lines_are({.dtr = true, .rts = true}))
        << "link down lights both, whatever the status";

    link_up = true;
    EXPECT_TRUE(lines_are({.dtr = true, .rts = false}));
    EXPECT_EQ(log.count(" - ERROR - measurer.background_thread_function: Diode is not enabled: "
                        "could not open port "
                        "/nonexistent/asa-lamp: No such file or directory"),
              1);
}

// A pseudo-terminal opens like a serial port but refuses modem-line changes.
TEST_F(Worker, LampPortThatRefusesLineChangesIsReportedOnceAndWorkGoesOn) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    start(fast(), 0ms, ::ptsname(master));
    open();
    manager.calibrate(FAST_CLOSE_CALIBRATE);
    EXPECT_TRUE(eventually([&] { return fake->count("calibrate 0") == 1; }));
    wait_for_pass();
    EXPECT_EQ(log.count(" - ERROR - measurer.set_diode_lines: Indicator lines cannot be changed: "
                        "cannot change DTR line: "
                        "Inappropriate ioctl for device"),
              1);
    EXPECT_EQ(log.containing("Diode is not enabled"), 0);
    // The worker is stopped before the terminal's master side is closed.
    worker->stop();
    ::close(master);
}

// ---- What a poller of the status sees --------------------------------------------------

Settings with_points(int n_points) {
    Settings settings;
    settings.n_points = n_points;
    return settings;
}

struct StatusScenario {
    const char* name;
    // Drives the worker; the status is traced from the first good pass on.
    std::function<void(struct StatusSeen&)> run;
    std::vector<int> seen;  // every value a poller can see, in order
};

// Lets gtest print the scenario's name in failure output instead of its bytes.
void PrintTo(const StatusScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Runs once per scenario; each one scripts the fake, drives the manager and gives the exact
// sequence of distinct values the poller must see.
struct StatusSeen : Worker, testing::WithParamInterface<StatusScenario> {
    // Status at each call into the measurer, for transitions between tasks.
    std::mutex calls_mutex;
    std::vector<std::pair<std::string, int>> calls_seen;

    void SetUp() override {
        // Records the status at every call into the fake, which catches values that last too short
        // a time for the poller.
        fake->observe([this](const std::string& call) {
            std::lock_guard lock(calls_mutex);
            calls_seen.emplace_back(call, status.get_status());
        });
    }
    // The status each call saw, from the first call named `from` to the first named `to`.
    std::vector<int> seen_by_calls(const std::string& from, const std::string& to) {
        std::lock_guard lock(calls_mutex);
        std::vector<int> seen;
        bool inside = false;
        for (const auto& [call, at] : calls_seen) {
            // From the first `from` on, every call's status is kept, up to and including the first
            // `to`; if `to` never comes, the rest of the list is returned.
            inside = inside || call == from;
            if (inside) seen.push_back(at);
            if (inside && call == to) break;
        }
        return seen;
    }
    // Waits until the poller's last sight is `expected`.
    void saw(int expected) {
        ASSERT_TRUE(eventually([&] {
            const auto seen = trace->seen();
            return !seen.empty() && seen.back() == expected;
        })) << "never saw "
            << expected;
    }
    // The observer above uses members of this class: the worker stops before they go.
    void TearDown() override {
        // The worker stops first, so the observer cannot be called while the trace or the members
        // it uses are going away.
        if (worker) worker->stop();
        if (trace) trace->stop();
    }

    std::optional<StatusTrace> trace;
};

// Each scenario holds every state it expects until the poller has seen it; what the poller
// sees beside them is a state that should not have been there.
TEST_P(StatusSeen, PollerSeesEveryValueInOrder) {
    start();
    open();
    // Tracing starts after a full pass, so the opening states are left out and the first value
    // seen is ASA_OK.
    trace.emplace(status);
    saw(ASA_OK);
    GetParam().run(*this);
    EXPECT_EQ(trace->stop(), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, StatusSeen,
    testing::Values(
        StatusScenario{
            "several client tasks: in progress until the last has run, a pass between them too",
            [](StatusSeen& t) {
                auto settings_held = Hold::on(*t.fake, "set_settings");
                t.manager.set_triggering_mode("Manual");
                t.manager.set_settings(with_points(300));
                settings_held->wait_entered();
                t.saw(ASA_IN_PROGRESS);
                t.manager.measure();  // queued behind the next pass
                settings_held->release();
                ASSERT_TRUE(eventually([&] { return t.fake->count("measure") == 1; }));
                t.saw(ASA_OK);
                // Every call from the first client task up to the measurement, the pass's reads
                // included, saw ASA_IN_PROGRESS, because at least one client task was pending all
                // along.
                for (const int seen : t.seen_by_calls("set_measurement_mode Manual", "measure"))
                    EXPECT_EQ(seen, ASA_IN_PROGRESS);
                // set_settings, at least one call of the pass and measure make three entries or
                // more.
                EXPECT_GE(t.seen_by_calls("set_settings 300", "measure").size(), 3u)
                    << "a pass ran between the two tasks";
            },
            {ASA_OK, ASA_IN_PROGRESS, ASA_OK}},
        StatusScenario{"a failed client task stays through good passes until the next call",
                       [](StatusSeen& t) {
                           auto held = Hold::on(*t.fake, "calibrate",
                                                [] { throw RuntimeFailure("no reply"); });
                           t.manager.calibrate(FULL_CLOSE_CALIBRATE);
                           t.saw(ASA_IN_PROGRESS);
                           held->release();
                           t.saw(ASA_CONNECTION_ERROR);
                           t.wait_for_passes(5);
                           // A new hold for the second calibration, which succeeds.
                           held = Hold::on(*t.fake, "calibrate");
                           t.manager.calibrate(FULL_CLOSE_CALIBRATE);
                           t.saw(ASA_IN_PROGRESS);
                           held->release();
                           t.saw(ASA_OK);
                       },
                       {ASA_OK, ASA_IN_PROGRESS, ASA_CONNECTION_ERROR, ASA_IN_PROGRESS, ASA_OK}},
        StatusScenario{
            "a failed pass stays until a pass succeeds; client work meanwhile",
            [](StatusSeen& t) {
                // A logic_error in a pass gives INTERNAL_SERVER_ERROR; the client calibration then
                // reads in progress, and after it succeeds the worker's error shows again until a
                // pass succeeds.
                t.fake->on("get_temp_probes", [] { throw std::logic_error("bad reading"); });
                t.saw(INTERNAL_SERVER_ERROR);
                auto held = Hold::on(*t.fake, "calibrate");
                t.manager.calibrate(FAST_CLOSE_CALIBRATE);
                t.saw(ASA_IN_PROGRESS);
                held->release();
                t.saw(INTERNAL_SERVER_ERROR);
                t.wait_for_calls("get_temp_probes", 5);
                t.fake->on("get_temp_probes", {});
                t.saw(ASA_OK);
            },
            {ASA_OK, INTERNAL_SERVER_ERROR, ASA_IN_PROGRESS, INTERNAL_SERVER_ERROR, ASA_OK}},
        StatusScenario{
            "no instrument: the error, continuously, through reopens and table loads",
            [](StatusSeen& t) {
                // With every read failing, each pass fails and reopens the measurer; the poller
                // sees the connection error without an in-progress value between, because reopens
                // and table loads are worker work.
                const auto gone = [] { throw RuntimeFailure("no reply"); };
                for (const char* call : {"get_settings", "get_temp_probes", "get_status_buttons"})
                    t.fake->on(call, gone);
                t.fake->set_table_loaded(false);  // the first reopen reads the table
                t.saw(ASA_CONNECTION_ERROR);
                t.wait_for_calls("get_temp_probes", 10);
                // At least five virtual measurers made shows the reopens happened.
                EXPECT_GE(t.virtual_made, 5);
                for (const char* call : {"get_settings", "get_temp_probes", "get_status_buttons"})
                    t.fake->on(call, {});
                t.saw(ASA_OK);
            },
            {ASA_OK, ASA_CONNECTION_ERROR, ASA_OK}},
        StatusScenario{"overheat: in progress until both probes are at most 70",
                       [](StatusSeen& t) {
                           // The alarm flag puts the worker into the overheat wait, which reads in
                           // progress before any client work is queued.
                           t.fake->set_temperature({82, 40, true, false});
                           t.saw(ASA_IN_PROGRESS);
                           t.manager.calibrate(FAST_OPEN_CALIBRATE);
                           // At 75 the flag is clear but the probe is still above 70, so the wait
                           // and the status stay as they are.
                           t.fake->set_temperature({75, 40, false, false});
                           t.wait_for_calls("get_temp_probes", 5);
                           EXPECT_EQ(t.fake->count("calibrate 1"), 0);
                           t.fake->set_temperature({70, 40, false, false});
                           t.saw(ASA_OK);
                           EXPECT_EQ(t.fake->count("calibrate 1"), 1);
                       },
                       {ASA_OK, ASA_IN_PROGRESS, ASA_OK}},
        StatusScenario{"an Auto chain: in progress for its first measurement only",
                       [](StatusSeen& t) {
                           // Only the first measurement of the chain reads in progress; the switch
                           // to Manual is client work and reads in progress again.
                           auto held = Hold::on(*t.fake, "measure");
                           t.manager.measure();
                           t.saw(ASA_IN_PROGRESS);
                           held->release();
                           t.saw(ASA_OK);
                           t.wait_for_calls("measure", 10);
                           held = Hold::on(*t.fake, "set_measurement_mode");
                           t.manager.set_triggering_mode("Manual");
                           t.saw(ASA_IN_PROGRESS);
                           held->release();
                           t.saw(ASA_OK);
                       },
                       {ASA_OK, ASA_IN_PROGRESS, ASA_OK, ASA_IN_PROGRESS, ASA_OK}}));

// No read waits behind a long task: everything the RPC methods ask the manager while a
// calibration holds the measurer is answered at once.
TEST_F(Worker, EveryReadIsAnsweredWhileACalibrationRuns) {
    start();
    open();
    auto calibrating = Hold::on(*fake, "calibrate");
    manager.calibrate(FULL_OPEN_CALIBRATE);
    calibrating->wait_entered();

    // The reads run on another thread, so that a blocked read shows up as a timeout rather than a
    // hung test.
    auto reads = std::async(std::launch::async, [this] {
        return manager.get_coefficients().has_value() && manager.get_settings().has_value() &&
               manager.get_temp_probes().has_value() && manager.get_status_buttons().has_value() &&
               manager.get_measurement().has_value() &&
               manager.get_status_operation() == ASA_IN_PROGRESS &&
               !manager.get_triggering_mode().empty();
    });
    const bool answered = reads.wait_for(10s) == std::future_status::ready;
    // Released before the assertion, so a failed assertion does not leave the worker stuck in the
    // hold.
    calibrating->release();
    ASSERT_TRUE(answered) << "a read waited for the calibration";
    EXPECT_TRUE(reads.get());
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

}  // namespace
