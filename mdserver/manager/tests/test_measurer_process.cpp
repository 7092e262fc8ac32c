// The process-wide objects as the programs use them, with the real indicator port and link check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/process_objects.hpp"
#include "mdserver/tests/support/eventually.hpp"

namespace {

using namespace mdserver;
using namespace std::chrono_literals;
using testing_support::eventually;

// Uses the one process-wide instance: a second make_process_objects gives the same manager, and a
// Manual 100-point measurement on a virtual measurer runs through the live worker thread.
TEST(ProcessObjects, MadeOnceAndServeAVirtualMeasurement) {
    make_process_objects();
    auto* manager = &general_measurer();
    make_process_objects();
    EXPECT_EQ(&general_measurer(), manager);
    EXPECT_EQ(g_last_operation_status().get_status(), ASA_OK);

    manager->open_measurer(VIRTUAL_MEASURER, "COM77");
    Settings settings;
    settings.n_points = 100;
    settings.probe_signal_frequency = 1500;
    manager->set_triggering_mode("Manual");
    manager->set_settings(settings);
    manager->measure();
    // Reads in progress straight after queueing, because the status is marked before the tasks are
    // pushed.
    EXPECT_EQ(manager->get_status_operation(), ASA_IN_PROGRESS);

    // Waits on both values, because the settings change only when a later pass reads them back
    // from the measurer.
    ASSERT_TRUE(eventually([&] {
        return manager->get_status_operation() == ASA_OK &&
               manager->get_settings()->n_points == 100;
    }));
    const auto curve = manager->get_measurement();
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->voltage.size(), 100u);
    EXPECT_TRUE(
        std::any_of(curve->current.begin(), curve->current.end(), [](double v) { return v != 0; }));
    // The temperatures the virtual measurer reports, with neither alarm flag set.
    EXPECT_EQ(manager->get_temp_probes(), (Temperature{62, 66, false, false}));
    // Closed at the end, because the objects live on for the rest of the process.
    manager->close_measurer();
}

}  // namespace
