// The manager on its own: tasks are taken from the queue and run by the test, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/measurers/measurer_failure.hpp"
#include "mdserver/tests/support/fake_measurer.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace {

using namespace mdserver;
using testing::ElementsAre;
using testing_support::FakeMeasurer;
using testing_support::LogCapture;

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

TEST_F(Manager, WithoutAMeasurerGuardedOperationsDoNothing) {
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
    EXPECT_TRUE(log.has(" - INFO - measurer.close_measurer: Virtual measurer was closed"));

    manager.open_measurer("virtual", "COM77");
    EXPECT_TRUE(log.has(" - INFO - measurer.open_measurer: Virtual measurer was opened"));
    EXPECT_EQ(virtual_made, 1);
    EXPECT_TRUE(manager.get_settings().has_value());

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

TEST_F(Manager, CloseResetsModeAndAlarmButKeepsTheCaches) {
    manager.open_measurer("virtual", "");
    manager.set_triggering_mode("Manual");
    fake->set_settings(with_points(77));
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

TEST_F(Manager, FailedReadBackQueuesTheRequestedSettingsAgain) {
    manager.open_measurer("virtual", "");
    manager.set_settings(with_points(1000));
    run_waiting();
    status.set_status(ASA_OK);
    fake->on("get_settings", [] { throw RuntimeFailure("Expected 8 bytes. Got 3"); });
    const auto lines_before = log.lines().size();

    manager.read_settings();
    EXPECT_EQ(status.get_status(), ASA_IN_PROGRESS);
    EXPECT_EQ(manager.get_settings()->n_points, 512);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), lines_before + 1) << "the failure itself is not logged";
    EXPECT_THAT(lines.back(),
                testing::EndsWith(" - INFO - measurer.set_settings: Added task to set settings"));
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_set_settings"));
    EXPECT_EQ(fake->count("set_settings 1000"), 2);
}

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

TEST_F(Manager, EachAutoMeasurementStartsAChainThatEndsOutsideAuto) {
    manager.open_measurer("virtual", "");
    manager.measure();
    manager.measure();
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_measure", "task_to_measure"));
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_measure", "task_to_measure"));
    EXPECT_EQ(fake->count("measure"), 4);

    manager.set_triggering_mode("Manual");
    EXPECT_THAT(run_waiting(),
                ElementsAre("task_to_measure", "task_to_measure", "task_to_set_triggering_mode"));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(fake->count("measure"), 6);

    // A closed measurer ends a chain too.
    manager.set_triggering_mode("Auto");
    manager.measure();
    manager.close_measurer();
    run_waiting();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(fake->count("measure"), 6);
}

TEST_F(Manager, FailedAutoMeasurementEndsItsChain) {
    manager.open_measurer("virtual", "");
    fake->on("measure", [] { throw RuntimeFailure("no reply"); });
    manager.measure();
    EXPECT_THROW(run_waiting(), RuntimeFailure);
    EXPECT_TRUE(queue.empty());
}

TEST_F(Manager, EachButtonPressIsReportedOnce) {
    manager.open_measurer("virtual", "");
    fake->press({true, false});
    manager.read_status_buttons();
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

TEST_F(Manager, CalibrationAndTableReplacementLeaveTheStatusAlone) {
    manager.open_measurer("virtual", "");
    status.set_status(ASA_CONNECTION_ERROR);
    manager.calibrate(FAST_OPEN_CALIBRATE_AND_SAVE);
    manager.set_coefficients(CoefficientTable(10));
    EXPECT_EQ(status.get_status(), ASA_CONNECTION_ERROR);
    EXPECT_TRUE(log.has(" - INFO - measurer.calibrate: Added task to calibrate"));
    EXPECT_TRUE(log.has(" - INFO - measurer.set_coefficients: Added task to set coefficients"));

    EXPECT_THAT(run_waiting(), ElementsAre("task_to_calibrate", "task_to_set_coefficients"));
    EXPECT_THAT(fake->calls(), ElementsAre("calibrate 3", "set_coefficients 10"));
    EXPECT_EQ(fake->last_table(), CoefficientTable(10));
}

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

TEST_F(Manager, ReopenRemakesAVirtualMeasurerAtOnceAndARealOneInATask) {
    manager.open_measurer("virtual", "");
    manager.reopen_measurer();
    EXPECT_EQ(virtual_made, 2);
    EXPECT_TRUE(log.has(" - INFO - measurer.reopen_measurer: Virtual measurer was reopened"));
    EXPECT_TRUE(queue.empty());

    manager.open_measurer("real", "COM5");
    manager.reopen_measurer();
    EXPECT_TRUE(log.has(" - INFO - measurer.reopen_measurer: Added task to reopen real measurer"));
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

    real_fails = true;
    manager.reopen_measurer();
    EXPECT_THAT(run_waiting(), ElementsAre("task_to_reopen_measurer"));
    EXPECT_TRUE(
        log.has(" - INFO - measurer.task_to_reopen_measurer: Failed to reopen real measurer with "
                "COM5 port"));
    EXPECT_THAT(queue.names(), ElementsAre("task_to_reopen_measurer"))
        << "a failed reopen tries again";

    manager.close_measurer();
    run_waiting();
    EXPECT_TRUE(queue.empty()) << "nothing is reopened after a close";
    manager.reopen_measurer();
    EXPECT_TRUE(
        log.has(" - WARNING - measurer.reopen_measurer: Unknown type of measurer to reopen: "));
}

TEST_F(Manager, RequestThreadWaitsForARunningTaskExceptForTheCurve) {
    manager.open_measurer("virtual", "");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    fake->on("calibrate", [&] {
        entered.set_value();
        released.wait();
    });
    manager.calibrate(FULL_OPEN_CALIBRATE);
    std::thread worker([this] { run_waiting(); });
    entered.get_future().wait();

    auto curve = std::async(std::launch::async, [this] { return manager.get_measurement(); });
    EXPECT_EQ(curve.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the curve needs no lock";
    auto table = std::async(std::launch::async, [this] { return manager.get_coefficients(); });
    EXPECT_EQ(table.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(table.get().has_value());
    worker.join();
}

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
