// The manager on its own: tasks are taken from the queue and run by the test, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/measurers/measurer_failure.hpp"
#include "mdserver/tests/support/fake_measurer.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace {

using namespace mdserver;
using testing::ElementsAre;
using testing_support::FakeMeasurer;
using testing_support::LogCapture;

// Fixture with a manager built on fake factories: the real factory records each port and can be
// made to throw, and the virtual one counts its calls; both return fakes kept by the fixture, so
// tests can script and inspect the measurer in use.
struct Manager : testing::Test {
    TaskQueue queue;
    GlobalLastOperationStatus status;
    std::shared_ptr<FakeMeasurer> fake = std::make_shared<FakeMeasurer>();
    std::shared_ptr<FakeMeasurer> real_fake = std::make_shared<FakeMeasurer>(true);
    int virtual_made = 0;
    std::vector<std::string> real_ports;
    bool real_fails = false;
    GeneralMeasurer manager{
        queue, status,
        MeasurerFactories{[this](const std::string& port) -> std::shared_ptr<Measurer> {
                              real_ports.push_back(port);
                              if (real_fails) throw std::runtime_error("port busy");
                              return real_fake;
                          },
                          [this]() -> std::shared_ptr<Measurer> {
                              ++virtual_made;
                              return fake;
                          }}};
    LogCapture log;

    // Runs the tasks waiting now, oldest first (not those they queue); returns their names.
    std::vector<std::string> run_waiting() {
        std::vector<std::string> names;
        // The count is taken before the loop, so tasks queued by the tasks being run wait for the
        // next call; for example, an Auto measurement that queues its successor runs one step per
        // call.
        for (auto n = queue.size(); n > 0; --n) {
            auto task = queue.try_pop();
            names.push_back(task->name);
            task->run();
        }
        return names;
    }
};

Settings with_points(int n_points) {
    Settings settings;
    settings.n_points = n_points;
    return settings;
}

// With no measurer open, getters answer nothing, setters queue nothing and leave the status alone,
// nothing is logged, and the mode stays at Auto even after asking for Manual.
TEST_F(Manager, WithoutAMeasurerGuardedOperationsDoNothing) {
    // A preset error shows that none of the calls below touched the status.
    status.set_status(ASA_CONNECTION_ERROR);
    EXPECT_EQ(manager.get_settings(), std::nullopt);
    EXPECT_EQ(manager.get_temp_probes(), std::nullopt);
    EXPECT_EQ(manager.get_status_buttons(), std::nullopt);
    EXPECT_FALSE(manager.get_measurement().has_value());
    EXPECT_EQ(manager.get_coefficients(), std::nullopt);

    manager.set_triggering_mode("Manual");
    manager.set_settings(with_points(100));
    manager.measure();
    manager.calibrate(FAST_CLOSE_CALIBRATE);
    manager.set_coefficients(initialize_coefficients());
    manager.read_settings();
    manager.read_status_buttons();
    EXPECT_FALSE(manager.read_temp_probes());
    EXPECT_FALSE(manager.ready());

    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(status.get_status(), ASA_CONNECTION_ERROR);
    EXPECT_EQ(manager.get_triggering_mode(), "Auto");
    EXPECT_THAT(log.lines(), testing::IsEmpty());
}

TEST_F(Manager, OpenAndCloseReplaceTheMeasurerAndSaySo) {
    manager.close_measurer();
    // Even before any open, closing logs the virtual type.
    EXPECT_TRUE(log.has(" - INFO - measurer.close_measurer: Virtual measurer was closed"));

    manager.open_measurer("virtual", "COM77");
    EXPECT_TRUE(log.has(" - INFO - measurer.open_measurer: Virtual measurer was opened"));
    EXPECT_EQ(virtual_made, 1);
    EXPECT_TRUE(manager.get_settings().has_value());

    // The type name is case-sensitive: "Virtual" is only warned about, and the factory is not
    // called again.
    manager.open_measurer("Virtual", "COM77");
    EXPECT_TRUE(log.has(" - WARNING - measurer.open_measurer: Unknown type of measurer: Virtual"));
    EXPECT_EQ(virtual_made, 1);
    EXPECT_TRUE(manager.get_settings().has_value())
        << "an unknown type leaves the open measurer in place";

    manager.open_measurer("real", "/dev/ttyUSB3");
    EXPECT_TRUE(log.has(
        " - INFO - measurer.open_measurer: Real measurer with /dev/ttyUSB3 port was opened"));
    EXPECT_THAT(real_ports, ElementsAre("/dev/ttyUSB3"));

    manager.close_measurer();
    EXPECT_TRUE(log.has(" - INFO - measurer.close_measurer: Real measurer was closed"));
    EXPECT_EQ(manager.get_settings(), std::nullopt);
    EXPECT_TRUE(queue.empty()) << "opening and closing queue nothing";
}

// With the default factories, a real measurer opens on a port that does not exist and still
// answers settings, and switching to virtual gives a 512-point all-zero measurement at once.
TEST(ManagerFactories, ARealMeasurerOpensWithoutItsPortAndAVirtualOneReplacesIt) {
    TaskQueue queue;
    GlobalLastOperationStatus status;
    GeneralMeasurer manager{queue, status};
    LogCapture log;

    manager.open_measurer("real", "/dev/asa-no-such-port");
    EXPECT_TRUE(
        log.has(" - INFO - measurer.open_measurer: Real measurer with /dev/asa-no-such-port port "
                "was opened"));
    EXPECT_TRUE(manager.get_settings().has_value());

    manager.open_measurer("virtual", "COM77");
    ASSERT_TRUE(manager.get_measurement().has_value());
    EXPECT_EQ(manager.get_measurement()->voltage, std::vector<double>(512, 0.0));
    EXPECT_TRUE(manager.ready());
}

// Closing clears the overheat alarm and puts the mode back to Auto, but the settings, temperatures
// and buttons read before the close are still answered after the next open.
TEST_F(Manager, CloseResetsModeAndAlarmButKeepsTheCaches) {
    manager.open_measurer("virtual", "");
    manager.set_triggering_mode("Manual");
    fake->set_settings(with_points(77));
    // A temperature of 85 with its alarm flag set makes alarm_overheat() true once it has been
    // read.
    fake->set_temperature({85, 40, true, false});
    fake->press({true, false});
    manager.read_settings();
    manager.read_temp_probes();
    manager.read_status_buttons();
    EXPECT_TRUE(manager.alarm_overheat());

    manager.close_measurer();
    EXPECT_FALSE(manager.alarm_overheat());
    EXPECT_EQ(manager.get_triggering_mode(), "Auto");

    manager.open_measurer("virtual", "");
    EXPECT_EQ(manager.get_settings()->n_points, 77);
    EXPECT_EQ(manager.get_temp_probes(), (Temperature{85, 40, true, false}));
    EXPECT_EQ(manager.get_status_buttons(), (Buttons{true, false}));
}

// set_settings marks the status in progress at once, yet get_settings keeps answering the cached
// 512 points, even after the task wrote 1000 to the fake, until read_settings fetches them back.
TEST_F(Manager, SettingsReachClientsOnlyAfterTheyAreReadBack) {
    manager.open_measurer("virtual", "");
    manager.set_settings(with_points(1000));
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);
    EXPECT_TRUE(log.has(" - INFO - measurer.set_settings: Added task to set settings"));
    EXPECT_EQ(manager.get_settings()->n_points, 512);

    EXPECT_THAT(run_waiting(), ElementsAre("task_to_set_settings"));
    EXPECT_EQ(fake->count("set_settings 1000"), 1);
    EXPECT_EQ(manager.get_settings()->n_points, 512);

    manager.read_settings();
    EXPECT_EQ(manager.get_settings()->n_points, 1000);
}

// When the read-back throws, the cached settings stay, and the manager queues the last requested
// settings again as worker work, logging only the queueing line.
TEST_F(Manager, FailedReadBackQueuesTheRequestedSettingsAgainAsTheWorkersOwnWork) {
    manager.open_measurer("virtual", "");
    manager.set_settings(with_points(1000));
    run_waiting();
    fake->on("get_settings", [] { throw RuntimeFailure("Expected 8 bytes. Got 3"); });
    const auto lines_before = log.lines().size();

    manager.read_settings();
    EXPECT_EQ(manager.get_settings()->n_points, 512);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), lines_before + 1) << "the failure itself is not logged";
    EXPECT_THAT(lines.back(),
                testing::EndsWith(" - INFO - measurer.set_settings: Added task to set settings"));
    auto task = queue.try_pop();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "task_to_set_settings");
    EXPECT_FALSE(task->client_work) << "no client asked for it";
    task->run();
    EXPECT_EQ(fake->count("set_settings 1000"), 2);
}

// Client calls mark the status at once and queue client work; the worker's own queueing
// (a table load, a reopen, the rest of an "Auto" chain) does neither.
TEST_F(Manager, ClientCallsQueueClientWorkAndMarkTheStatusAtOnce) {
    manager.open_measurer("virtual", "");
    struct Call {
        const char* name;
        std::function<void()> call;
    };
    const Call calls[] = {
        {"task_to_set_settings", [&] { manager.set_settings(with_points(10)); }},
        {"task_to_set_triggering_mode", [&] { manager.set_triggering_mode("Manual"); }},
        {"task_to_measure", [&] { manager.measure(); }},
        {"task_to_calibrate", [&] { manager.calibrate(FULL_OPEN_CALIBRATE); }},
        {"task_to_set_coefficients", [&] { manager.set_coefficients(CoefficientTable(3)); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        // Each round starts from a worker error, so that the round shows a client call covers it
        // only while its task is pending and the error shows again afterwards.
        status.set_status(ASA_CONNECTION_ERROR);
        c.call();
        EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);
        auto task = queue.try_pop();
        ASSERT_TRUE(task);
        EXPECT_EQ(task->name, c.name);
        EXPECT_TRUE(task->client_work);
        EXPECT_TRUE(queue.empty());
        // Done by hand here, as the worker does after running a client task.
        status.client_task_done(ASA_OK);
        EXPECT_EQ(status.get_status(), ASA_CONNECTION_ERROR)
            << "the worker's error is not the client's";
    }

    // Back to Auto, so that a measurement queues its own successor.
    manager.set_triggering_mode("Auto");
    queue.try_pop()->run();
    status.client_task_done(ASA_OK);
    real_fake->set_table_loaded(false);
    manager.open_measurer("real", "COM3");
    manager.measure();
    // The first Auto measurement runs and queues the next one by itself.
    queue.try_pop()->run();  // the chain goes on by itself
    status.client_task_done(ASA_OK);
    // The real fake has no loaded table, so ready() returns false and queues a table load.
    EXPECT_FALSE(manager.ready());
    manager.reopen_measurer();
    // The chain's next measurement, the table load from ready() and the reopen are all worker
    // work, so the status falls back to the worker's error.
    EXPECT_THAT(queue.names(), ElementsAre("task_to_measure", "task_to_get_coefficients",
                                           "task_to_reopen_measurer"));
    while (auto task = queue.try_pop()) EXPECT_FALSE(task->client_work) << task->name;
    EXPECT_EQ(status.get_status(), ASA_CONNECTION_ERROR);
}

// The mode changes in the manager at once but reaches the measurer in queue order; in Manual a
// measurement runs once and queues nothing after it.
TEST_F(Manager, SetSettingsInManualModeQueuesModeSettingsAndOneMeasurement) {
    manager.open_measurer("virtual", "");
    manager.set_triggering_mode("Manual");
    EXPECT_EQ(manager.get_triggering_mode(), "Manual") << "the mode changes at once";
    manager.set_settings(with_points(300));
    manager.measure();
    EXPECT_TRUE(log.has(" - INFO - measurer.measure: Added task to measure"));

    EXPECT_THAT(run_waiting(), ElementsAre("task_to_set_triggering_mode", "task_to_set_settings",
                                           "task_to_measure"));
    EXPECT_THAT(fake->calls(),
                ElementsAre("set_measurement_mode Manual", "set_settings 300", "measure"));
    EXPECT_TRUE(queue.empty()) << "a manual measurement does not repeat";
}

// Each Auto measurement queues exactly one successor, so two calls make two chains and each
// run_waiting advances both by one step.
TEST_F(Manager, EachAutoMeasurementStartsAChainThatEndsOutsideAuto) {
    manager.open_measurer("virtual", "");
    manager.measure();
    manager.measure();
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_measure", "task_to_measure"));
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_measure", "task_to_measure"));
    EXPECT_EQ(fake->count("measure"), 4);

    manager.set_triggering_mode("Manual");
    // The two successors were queued before the mode task, and since the manager already reads
    // Manual they measure without queueing again: 4 + 2 = 6.
    EXPECT_THAT(run_waiting(),
                ElementsAre("task_to_measure", "task_to_measure", "task_to_set_triggering_mode"));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(fake->count("measure"), 6);

    // A closed measurer ends a chain too.
    manager.set_triggering_mode("Auto");
    manager.measure();
    // Closing before the queued measurement runs: it finds no measurer and queues nothing, so the
    // count stays at 6.
    manager.close_measurer();
    run_waiting();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(fake->count("measure"), 6);
}

// The exception leaves the task, and no successor is queued.
TEST_F(Manager, FailedAutoMeasurementEndsItsChain) {
    manager.open_measurer("virtual", "");
    fake->on("measure", [] { throw RuntimeFailure("no reply"); });
    manager.measure();
    EXPECT_THROW(run_waiting(), RuntimeFailure);
    EXPECT_TRUE(queue.empty());
}

// Presses add up between answers and are cleared once answered: presses read in two separate reads
// combine into {true, true}, and the next answer is {false, false}.
TEST_F(Manager, EachButtonPressIsReportedOnce) {
    manager.open_measurer("virtual", "");
    fake->press({true, false});
    manager.read_status_buttons();
    // A second read without a new press does not change what is reported.
    manager.read_status_buttons();
    EXPECT_EQ(manager.get_status_buttons(), (Buttons{true, false}));
    EXPECT_EQ(manager.get_status_buttons(), (Buttons{false, false}));

    fake->press({false, true});
    manager.read_status_buttons();
    fake->press({true, false});
    manager.read_status_buttons();
    EXPECT_EQ(manager.get_status_buttons(), (Buttons{true, true}));
    EXPECT_EQ(manager.get_status_buttons(), (Buttons{false, false}));
}

// ready() queues a table load while the fake reports its table unloaded; after the load has run,
// ready() is true and queues nothing.
TEST_F(Manager, NotReadyUntilTheTableIsLoaded) {
    fake->set_table_loaded(false);
    manager.open_measurer("virtual", "");
    EXPECT_FALSE(manager.ready());
    EXPECT_TRUE(log.has(" - INFO - measurer.ready: Added task to read coefficients from measurer"));
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_get_coefficients"));
    EXPECT_THAT(fake->calls(), ElementsAre("get_coefficients"));
    EXPECT_TRUE(manager.ready());
    EXPECT_TRUE(queue.empty());
}

// The calibration and the table replacement reach the fake in the order they were queued; the fake
// records the calibration constant's value and the table size.
TEST_F(Manager, CalibrationAndTableReplacementAreQueuedInOrder) {
    manager.open_measurer("virtual", "");
    manager.calibrate(FAST_OPEN_CALIBRATE_AND_SAVE);
    manager.set_coefficients(CoefficientTable(10));
    EXPECT_TRUE(log.has(" - INFO - measurer.calibrate: Added task to calibrate"));
    EXPECT_TRUE(log.has(" - INFO - measurer.set_coefficients: Added task to set coefficients"));

    EXPECT_THAT(run_waiting(), ElementsAre("task_to_calibrate", "task_to_set_coefficients"));
    EXPECT_THAT(fake->calls(), ElementsAre("calibrate 3", "set_coefficients 10"));
    EXPECT_EQ(fake->last_table(), CoefficientTable(10));
}

// Tasks queued while the measurer was open still run after the close, but find no measurer: all
// five are taken, none reaches the fake, and none queues more work.
TEST_F(Manager, QueuedTasksFindNoMeasurerOnceItIsClosed) {
    manager.open_measurer("virtual", "");
    manager.set_triggering_mode("Manual");
    manager.set_settings(with_points(5));
    manager.measure();
    manager.calibrate(FULL_CLOSE_CALIBRATE);
    manager.set_coefficients(CoefficientTable(2));
    manager.close_measurer();
    EXPECT_EQ(run_waiting().size(), 5u);
    EXPECT_THAT(fake->calls(), testing::IsEmpty());
    EXPECT_TRUE(queue.empty());
}

// A virtual reopen calls the factory again at once; a real one is queued and calls the factory
// with the remembered port when it runs.
TEST_F(Manager, ReopenRemakesAVirtualMeasurerAtOnceAndARealOneInATask) {
    manager.open_measurer("virtual", "");
    manager.reopen_measurer();
    EXPECT_EQ(virtual_made, 2);
    EXPECT_TRUE(log.has(" - INFO - measurer.reopen_measurer: Virtual measurer was reopened"));
    EXPECT_TRUE(queue.empty());

    manager.open_measurer("real", "COM5");
    manager.reopen_measurer();
    EXPECT_TRUE(log.has(" - INFO - measurer.reopen_measurer: Added task to reopen real measurer"));
    // A fresh fake lets the test tell the measurers before and after the reopen apart.
    auto first = real_fake;
    real_fake = std::make_shared<FakeMeasurer>(true);
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_reopen_measurer"));
    EXPECT_THAT(real_ports, ElementsAre("COM5", "COM5"));
    EXPECT_TRUE(log.has(
        " - INFO - measurer.task_to_reopen_measurer: Real measurer with COM5 port was reopened"));
    manager.calibrate(FAST_CLOSE_CALIBRATE);
    run_waiting();
    EXPECT_EQ(real_fake->count("calibrate 0"), 1) << "the new measurer is in use";
    EXPECT_EQ(first->count("calibrate 0"), 0);

    // A reopen whose factory throws is logged and queues itself again.
    real_fails = true;
    manager.reopen_measurer();
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_reopen_measurer"));
    EXPECT_TRUE(
        log.has(" - INFO - measurer.task_to_reopen_measurer: Failed to reopen real measurer with "
                "COM5 port: port busy"));
    EXPECT_THAT(queue.names(), ElementsAre("task_to_reopen_measurer"))
        << "a failed reopen tries again";

    // After a close, the pending retry finds nothing to reopen and stops, and a new reopen only
    // warns that the type is unknown.
    manager.close_measurer();
    run_waiting();
    EXPECT_TRUE(queue.empty()) << "nothing is reopened after a close";
    manager.reopen_measurer();
    EXPECT_TRUE(
        log.has(" - WARNING - measurer.reopen_measurer: Unknown type of measurer to reopen: "));
}

// get_coefficients answers from a copy refreshed by tasks: nothing before the first table load,
// the old 380-row table until set_coefficients has run, and whatever a calibration left, even when
// it throws.
TEST_F(Manager, CoefficientsAreAnsweredFromACopyTheTasksRefresh) {
    fake->set_table_loaded(false);
    manager.open_measurer("virtual", "");
    EXPECT_EQ(manager.get_coefficients(), std::nullopt) << "not loaded yet";
    EXPECT_FALSE(manager.ready());
    run_waiting();
    EXPECT_EQ(manager.get_coefficients(), initialize_coefficients());

    manager.set_coefficients(CoefficientTable(10));
    EXPECT_EQ(manager.get_coefficients()->size(), 380u) << "until the task has run";
    run_waiting();
    EXPECT_EQ(manager.get_coefficients(), CoefficientTable(10));

    // A calibration changes rows in place: its result is copied, also when it fails part-way.
    auto calibrated = CoefficientTable(10);
    calibrated[4].calibration_voltage = 77;
    fake->on("calibrate", [&] {
        fake->set_coefficients(calibrated);
        throw RuntimeFailure("no reply");
    });
    manager.calibrate(FULL_CLOSE_CALIBRATE);
    EXPECT_THROW(run_waiting(), RuntimeFailure);
    EXPECT_EQ(manager.get_coefficients()->at(4).calibration_voltage, 77);

    // A new measurer brings its own table; a reopened real one keeps the old copy until its
    // table is read.
    manager.open_measurer("real", "COM4");
    EXPECT_EQ(manager.get_coefficients(), initialize_coefficients());
    real_fake->set_table_loaded(false);
    manager.reopen_measurer();
    run_waiting();
    EXPECT_EQ(manager.get_coefficients(), initialize_coefficients());
}

struct LoadFailure {
    const char* name;
    std::function<void()> fail;
    int status;
};

// A table load that fails with a device failure gives ASA_CONNECTION_ERROR and one with a port
// failure INTERNAL_SERVER_ERROR; either way it is recorded as worker status and a reopen is
// queued.
TEST_F(Manager, TableLoadThatFailsIsAFailedPassAndTheMeasurerIsReopened) {
    const LoadFailure cases[] = {
        {"no reply", [] { throw RuntimeFailure("Correct response was not received within 5.0 s"); },
         ASA_CONNECTION_ERROR},
        {"port gone", [] { throw md_measurer_lib::PortFailure("read failed"); },
         INTERNAL_SERVER_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new real fake with an unloaded table.
        real_fake = std::make_shared<FakeMeasurer>(true);
        real_fake->set_table_loaded(false);
        real_fake->on("get_coefficients", c.fail);
        manager.open_measurer("real", "COM6");
        EXPECT_FALSE(manager.ready());
        EXPECT_THAT(run_waiting(), ElementsAre("task_to_get_coefficients"));
        EXPECT_EQ(status.get_status(), c.status);
        EXPECT_THAT(queue.names(), ElementsAre("task_to_reopen_measurer"));
        run_waiting();
        // Clears the worker's error so that the next case checks only its own status.
        status.set_status(ASA_OK);
    }
}

// Debug lines are written only with the logger at debug level; the level goes back to info
// afterwards.
TEST_F(Manager, TasksWriteTheirDebugLines) {
    auto& logger = server_logger();
    logger.set_level(spdlog::level::debug);
    manager.open_measurer("virtual", "");
    manager.set_triggering_mode("Auto");
    manager.set_triggering_mode("Manual");
    manager.measure();
    run_waiting();
    logger.set_level(spdlog::level::info);
    EXPECT_TRUE(
        log.has(" - DEBUG - measurer.task_to_set_triggering_mode: Set continuous mode for signal "
                "generation"));
    EXPECT_TRUE(
        log.has(" - DEBUG - measurer.task_to_set_triggering_mode: Set discontinuous mode for "
                "signal generation"));
    EXPECT_TRUE(log.has(" - DEBUG - measurer.task_to_measure: Measurement started"));
    EXPECT_TRUE(log.has(" - DEBUG - measurer.task_to_measure: Measurement finished"));
}

}  // namespace
