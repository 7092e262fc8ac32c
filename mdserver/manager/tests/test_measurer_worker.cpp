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
#include <future>
#include <stdexcept>
#include <thread>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/worker.hpp"
#include "mdserver/measurers/measurer_failure.hpp"
#include "mdserver/tests/support/fake_measurer.hpp"
#include "mdserver/tests/support/log_capture.hpp"
#include "mdserver/tests/support/eventually.hpp"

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

    static WorkerTimings fast() {
        WorkerTimings timings;
        timings.empty_queue_pause = 20ms;
        timings.not_ready_pause = 20ms;
        timings.failed_temperature_read_pause = 20ms;
        return timings;
    }

    void start(WorkerTimings timings = fast(), std::chrono::milliseconds link_reuse = 0ms,
               std::string diode_device = "/nonexistent/asa-lamp") {
        WorkerOptions options;
        options.diode_device = std::move(diode_device);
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

    void wait_for_pass(const std::string& type = "virtual") {
        const auto& measurer = type == "real" ? *real_fake : *fake;
        const int start = measurer.count("get_status_buttons");
        ASSERT_TRUE(eventually([&] { return measurer.count("get_status_buttons") > start; }));
    }
};

TEST_F(Worker, ManualMeasurementIsInProgressUntilItEnds) {
    start();
    open();
    manager.set_triggering_mode("Manual");
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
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

TEST_F(Worker, LaterMeasurementsOfAnAutoChainLeaveTheStatusAlone) {
    auto& at_measure = seen_by_measurer;
    fake->on("measure", [&] { at_measure.add(status.get_status()); });
    start();
    open();
    manager.measure();
    ASSERT_TRUE(eventually([&] { return at_measure.seen().size() >= 4; }));
    const auto seen = at_measure.seen();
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

TEST_F(Worker, FailedTaskIsRecordedByKindUntilTheNextGoodPass) {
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
    auto& at_pass = seen_by_measurer;
    fake->on("get_settings", [&] { at_pass.add(status.get_status()); });
    start();
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->on("calibrate", c.fail);
        at_pass.clear();
        manager.calibrate(FAST_CLOSE_CALIBRATE);
        ASSERT_TRUE(eventually([&] { return log.has(c.log_tail); }));
        EXPECT_TRUE(eventually([&] {
            const auto seen = at_pass.seen();
            return std::find(seen.begin(), seen.end(), c.status) != seen.end();
        })) << "the next pass sees the failure";
        EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; })) << "and ends it";
    }
}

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

TEST_F(Worker, OverheatHoldsEveryTaskUntilBothProbesAreAtMostSeventy) {
    fake->set_temperature({85, 40, true, false});
    fake->on("get_temp_probes",
             [] { std::this_thread::sleep_for(1ms); });  // a serial read takes time
    start();
    manager.open_measurer("virtual", "");
    ASSERT_TRUE(eventually([&] { return manager.alarm_overheat(); }));
    manager.calibrate(FAST_OPEN_CALIBRATE);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);

    fake->set_temperature({71, 40, false, false});  // no longer an alarm, but not cool enough yet
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake->count("calibrate 1"), 0);
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);

    fake->set_temperature({70, 66, false, false});
    EXPECT_TRUE(eventually([&] { return fake->count("calibrate 1") == 1; }));
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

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
    std::this_thread::sleep_for(400ms);
    const int during = failed() - before;
    EXPECT_GE(during, 2) << "the wait goes on";
    EXPECT_LE(during, 40) << "20 ms apart, give or take a busy machine";
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);

    fake->on("get_temp_probes", {});
    fake->set_temperature({40, 60, false, false});
    EXPECT_TRUE(eventually([&] { return status.get_status() == ASA_OK; }));
}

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

TEST_F(Worker, PassesWithoutAMeasurerLeaveTheStatusAlone) {
    status.set_status(ASA_CONNECTION_ERROR);
    start();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(status.get_status(), ASA_CONNECTION_ERROR);
    EXPECT_EQ(log.count(" - INFO - measurer.ready: Added task to read coefficients from measurer"),
              0);
}

TEST_F(Worker, IdleWorkerPacesItsPassesAndWakesForANewTask) {
    start();
    open();
    const int before = fake->count("get_status_buttons");
    std::this_thread::sleep_for(500ms);
    const int passes = fake->count("get_status_buttons") - before;
    EXPECT_GE(passes, 3);
    EXPECT_LE(passes, 25) << "about one pass per 50 ms when idle";
    worker->stop();
    while (queue.try_pop()) {  // the stopped worker's next pass
    }

    // With a very long idle wait, a queued task still runs at once.
    WorkerTimings patient = fast();
    patient.idle_pass_wait = 60s;
    start(patient);
    manager.calibrate(FULL_CLOSE_CALIBRATE);
    EXPECT_TRUE(eventually([&] { return fake->count("calibrate 4") == 1; }, 5s));
}

TEST_F(Worker, LinkCheckResultIsReusedForASecond) {
    start(fast(), 1000ms);
    open();
    std::this_thread::sleep_for(1500ms);
    EXPECT_GE(link_checks, 1);
    EXPECT_LE(link_checks, 3);
}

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
    worker->stop();
    ::close(master);
}

}  // namespace
