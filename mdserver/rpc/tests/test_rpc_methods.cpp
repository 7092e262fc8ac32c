// The ten methods in process, against a scripted measurer behind a real manager: what each
// answers, what it queues, and what the measurer finally receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/rpc/rpc_methods.hpp"
#include "mdserver/tests/support/fake_measurer.hpp"

namespace {

using namespace mdserver;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::FakeMeasurer;
using typegate::List;
using typegate::Map;
using typegate::Value;

// Members are built in declaration order: manager needs queue, operation_status and fake above it,
// and methods needs manager, code and message above it.
struct RpcInProcess : testing::Test {
    TaskQueue queue;
    GlobalLastOperationStatus operation_status;
    // Shared so that both factories return this one object, and tests can inspect or change it
    // after the manager holds it.
    std::shared_ptr<FakeMeasurer> fake = std::make_shared<FakeMeasurer>();
    GeneralMeasurer manager{
        queue, operation_status,
        MeasurerFactories{[this](const std::string&) { return fake; }, [this] { return fake; }}};
    int code = ASA_OK;
    std::string message = "OK";
    // Tests change code and message after construction and expect the answers to carry the new
    // values.
    RpcMethods methods{manager, StatusPair{code, message}};

    // Each test starts with the fake open; tests that need no measurer close it themselves.
    RpcInProcess() { manager.open_measurer(VIRTUAL_MEASURER, ""); }

    // Runs every queued task, those they queue included, and returns their names.
    std::vector<std::string> run_queue() {
        std::vector<std::string> names;
        // Tasks queued by a running task are popped in the same call; the loop ends only on an
        // empty queue.
        while (auto task = queue.try_pop()) {
            names.push_back(task->name);
            task->run();
        }
        return names;
    }

    // Keys come in the map's stored order, which the ElementsAre checks rely on.
    static std::vector<std::string> keys(const Value& answer) {
        std::vector<std::string> names;
        for (const auto& entry : answer.as<Map>().entries)
            names.push_back(entry.key.as<std::string>());
        return names;
    }

    // Only trigger_mode varies; the expected get_settings keys below follow this same order.
    static Map settings(const std::string& trigger_mode) {
        Map fields;
        fields.set("desc_frequency", 1e7)
            .set("probe_signal_frequency", 1000.0)
            .set("number_points", 100)
            .set("number_charge_points", 100)
            .set("max_voltage", 5.0)
            .set("max_current", 25.0)
            .set("measure_flags", 1)
            .set("current_model_type", "Resistor")
            .set("current_model_nominal", 100.0)
            .set("trigger_mode", trigger_mode);
        return fields;
    }
};

// Equals the fixture's initial code and message, which queueing methods answer before their queued
// work runs.
const Value OK_ANSWER = Map{}.set("status_code", ASA_OK).set("status_msg", "OK");

struct QueueingCase {
    const char* name;
    Value (RpcMethods::*method)(const List&) const;
    List params;
    std::vector<std::string> measurer_calls;  // after the queue has run
};

TEST_F(RpcInProcess, QueueingMethodsAnswerAtOnceAndTheWorkReachesTheMeasurer) {
    // Manual expects a measure call after the settings, Auto none; calibrate with type 3 reaches
    // the fake as "calibrate 3".
    const std::vector<QueueingCase> cases = {
        {"set_settings Manual",
         &RpcMethods::set_settings,
         {settings("Manual")},
         {"set_measurement_mode Manual", "set_settings 100", "measure"}},
        {"set_settings Auto",
         &RpcMethods::set_settings,
         {settings("Auto")},
         {"set_measurement_mode Auto", "set_settings 100"}},
        {"calibrate", &RpcMethods::calibrate, {Map{}.set("type", 3)}, {"calibrate 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one fixture, so only calls made after this count are compared.
        const auto before = fake->calls().size();
        // Checked before run_queue, so the answer cannot depend on the queued work.
        EXPECT_EQ((methods.*c.method)(c.params), OK_ANSWER);
        run_queue();
        const auto calls = fake->calls();
        EXPECT_THAT(
            std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
            ElementsAreArray(c.measurer_calls));
    }
}

TEST_F(RpcInProcess, ReadingMethodsAnswerTheCacheWithTheStatusPairLast) {
    manager.read_settings();
    manager.read_temp_probes();
    // Gray pressed, blue not; after the cached read these are answered below as 1 and 0.
    fake->press({true, false});
    manager.read_status_buttons();
    // Set after the reads, so each answer's status pair is taken at answer time.
    code = ASA_VALUE_ERROR;
    message = "last failure";

    const Value settings_answer = methods.get_settings({});
    EXPECT_THAT(keys(settings_answer),
                ElementsAre("desc_frequency", "probe_signal_frequency", "number_points",
                            "number_charge_points", "max_voltage", "max_current", "measure_flags",
                            "current_model_type", "current_model_nominal", "trigger_mode",
                            "status_code", "status_msg"));
    EXPECT_EQ(*settings_answer.member("status_code"), Value(ASA_VALUE_ERROR));
    EXPECT_EQ(*settings_answer.member("status_msg"), Value("last failure"));

    // Compared as a whole map, so member order and the status pair placed last are both checked.
    EXPECT_EQ(methods.get_temp_probes({}), Value(Map{}
                                                     .set("gray_temp", 40)
                                                     .set("blue_temp", 41)
                                                     .set("overheat_gray", 0)
                                                     .set("overheat_blue", 0)
                                                     .set("status_code", ASA_VALUE_ERROR)
                                                     .set("status_msg", "last failure")));
    const Value buttons = methods.get_status_buttons({});
    EXPECT_EQ(*buttons.member("gray_button"), Value(1));
    EXPECT_EQ(*buttons.member("blue_button"), Value(0));
    // The latch is cleared by the read.
    EXPECT_EQ(*methods.get_status_buttons({}).member("gray_button"), Value(0));

    // No measurement has been made, yet the curve answer still has both lists and the status pair.
    const Value curve = methods.get_ivc({});
    EXPECT_THAT(keys(curve), ElementsAre("current", "voltage", "status_code", "status_msg"));

    // This answer has operation_status only, taken from the status object given to the manager.
    operation_status.set_status(ASA_CONNECTION_ERROR);
    EXPECT_EQ(methods.get_last_operation_status({}),
              Value(Map{}.set("operation_status", ASA_CONNECTION_ERROR)));
}

TEST_F(RpcInProcess, CoefficientsGoOutAndComeBackAsNineListsOf380Rows) {
    const Value table = methods.get_coefficients({});
    const auto names = keys(table);
    // The first nine keys must be lists of 380 rows; the last two are not checked here.
    ASSERT_EQ(names.size(), 11u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(table.member(names[i])->as<List>().size(), 380u);
    }

    // The whole answer goes back unchanged, and one set_coefficients call with 380 rows reaches
    // the fake.
    Map replacement = table.as<Map>();
    EXPECT_EQ(methods.set_coefficients({replacement}), OK_ANSWER);
    run_queue();
    EXPECT_EQ(fake->count("set_coefficients 380"), 1);

    // A short list is refused before anything is queued.
    replacement.set("limit_mode_list", List{1, 2});
    // Thrown by the call itself before anything is queued, so the queue stays empty.
    EXPECT_THROW(methods.set_coefficients({replacement}), std::length_error);
    EXPECT_TRUE(queue.empty());
}

TEST_F(RpcInProcess, WithoutAnOpenMeasurerReadingMethodsFail) {
    manager.close_measurer();
    // One shared signature lets a single pointer type cover all five methods.
    for (const auto method :
         {&RpcMethods::get_settings, &RpcMethods::get_ivc, &RpcMethods::get_status_buttons,
          &RpcMethods::get_temp_probes, &RpcMethods::get_coefficients}) {
        EXPECT_THROW((methods.*method)({}), std::runtime_error);
    }
    // Status polling answers whatever is open.
    EXPECT_NO_THROW(methods.get_last_operation_status({}));
}

TEST_F(RpcInProcess, CoefficientsAreRefusedUntilTheTableIsReadAndTheAnswerSaysSo) {
    manager.close_measurer();
    // Reopening after this yields an open measurer whose table is unread.
    fake->set_table_loaded(false);
    manager.open_measurer(VIRTUAL_MEASURER, "");
    try {
        methods.get_coefficients({});
        FAIL() << "answered a table that was never read";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(failure.what(), testing::HasSubstr("has not been read"));
    }
    EXPECT_FALSE(manager.ready());  // queues the table's read
    // The queued read loads the table; after it the same call answers eleven keys.
    run_queue();
    EXPECT_EQ(keys(methods.get_coefficients({})).size(), 11u);
}

}  // namespace
