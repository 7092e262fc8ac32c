/*
 * Checks the records module: the default Settings text, the record defaults, and the shape and
 * order of the 380-row default coefficient table. It also covers the per-row fill hook of
 * initialize_coefficients and the lookups that map a (frequency, voltage, current) or (frequency,
 * voltage, limiting resistor) key to a row. Most tests rebuild the table and compare rows through
 * expect_row. Lookup tests capture the log to tell a silent miss from the logged absent-table
 * case. The last test ties each row position to the mode number that md_measurer_lib assigns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>


#include "mdserver/common/logger.hpp"
#include "mdserver/md_measurer_lib/md_measurer_mode_id.hpp"
#include "mdserver/records/utils.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace {

using namespace mdserver;

struct Row {
    double frequency, voltage, current;
    int limit, sense;
};

// Compares a row with the wanted values and also requires the four calibration fields to be 0, so
// it fits only rows that no fill hook has touched.
void expect_row(const Coefficients& row, const Row& want) {
    EXPECT_EQ(row.probe_signal_frequency, want.frequency);
    EXPECT_EQ(row.max_voltage, want.voltage);
    EXPECT_EQ(row.max_current, want.current);
    EXPECT_EQ(row.limit_mode, want.limit);
    EXPECT_EQ(row.sense_mode, want.sense);
    EXPECT_EQ(row.current_sensor_offset_compensation, 0);
    EXPECT_EQ(row.generator_offset_compensation, 0);
    EXPECT_EQ(row.calibration_current, 0);
    EXPECT_EQ(row.calibration_voltage, 0);
}

TEST(Records, DefaultsAndTextForm) {
    const Settings settings;
    // Doubles print through format_number with a decimal part (10000000.0) while ints print bare;
    // the empty current_model_type leaves nothing between "= " and the comma.
    EXPECT_EQ(settings.to_string(),
              "desc_frequency = 10000000.0, probe_signal_frequency = 100000.0, n_points = 512, "
              "n_charge_points = 512, "
              "max_voltage = 1.0, max_current = 0.5, measure_flag = 1, current_model_type = , "
              "current_model_nominal = 150.0");
    expect_row(Coefficients{}, {1, 1, 0.5, 0, 0});
    EXPECT_EQ(Buttons{}, (Buttons{false, false}));
    EXPECT_EQ(Temperature{}, (Temperature{0, 0, false, false}));
}

TEST(DefaultTable, RowsAtTheFrequencyBoundaries) {
    const auto table = initialize_coefficients();
    // The indices below follow from the block sizes. Twelve frequencies of 28 rows fill rows 0 to
    // 335, then 3 MHz takes 21 rows (336 to 356), 6 MHz takes 13 (357 to 369) and 12 MHz takes 10
    // (370 to 379), 380 in all.
    ASSERT_EQ(table.size(), 380u);
    expect_row(table[0], {1, 1.0, 0.5, 2000, 1000});
    expect_row(table[27], {1, 10.0, 90.0, 111, 10});
    expect_row(table[335], {1500000, 10.0, 90.0, 111, 10});
    expect_row(table[336], {3000000, 1.0, 0.5, 2000, 1000});
    expect_row(table[356], {3000000, 6.7, 10.0, 670, 10});
    expect_row(table[357], {6000000, 1.0, 0.5, 2000, 1000});
    expect_row(table[369], {6000000, 3.0, 15.0, 200, 10});
    expect_row(table[370], {12000000, 1.0, 0.5, 2000, 1000});
    expect_row(table[379], {12000000, 2.0, 10.0, 200, 100});
}

TEST(DefaultTable, EachFrequencyTakesItsVoltagesInOrder) {
    const auto table = initialize_coefficients();
    std::map<double, std::vector<double>>
        voltages;  // distinct voltages per frequency, in row order
    std::map<double, int> rows;
    for (const auto& row : table) {
        auto& list = voltages[row.probe_signal_frequency];
        // Only a change from the previous voltage is recorded, so a voltage that came back after
        // another one would appear twice and fail the comparison.
        if (list.empty() || list.back() != row.max_voltage) list.push_back(row.max_voltage);
        ++rows[row.probe_signal_frequency];
    }
    const std::vector<double> all = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 4.5, 5.0, 6.0, 6.7, 7.5, 10.0};
    for (const double f : SIGNAL_FREQUENCIES) {
        SCOPED_TRACE(f);
        // The three highest frequencies stop early in the voltage list: 3 MHz at 6.7 V (10
        // voltages), 6 MHz at 3.0 V (5) and 12 MHz at 2.0 V (3).
        if (f == 3000000) {
            EXPECT_EQ(voltages[f], std::vector<double>(all.begin(), all.begin() + 10));
            EXPECT_EQ(rows[f], 21);
        } else if (f == 6000000) {
            EXPECT_EQ(voltages[f], std::vector<double>(all.begin(), all.begin() + 5));
            EXPECT_EQ(rows[f], 13);
        } else if (f == 12000000) {
            EXPECT_EQ(voltages[f], std::vector<double>(all.begin(), all.begin() + 3));
            EXPECT_EQ(rows[f], 10);
        } else {
            EXPECT_EQ(voltages[f], all);
            EXPECT_EQ(rows[f], 28);
        }
    }
    // Frequencies come in the order of SIGNAL_FREQUENCIES, without interleaving.
    std::vector<double> order;
    for (const auto& row : table)
        if (order.empty() || order.back() != row.probe_signal_frequency)
            order.push_back(row.probe_signal_frequency);
    EXPECT_EQ(order, std::vector<double>(SIGNAL_FREQUENCIES.begin(), SIGNAL_FREQUENCIES.end()));
}

TEST(DefaultTable, FillHookSeesEachRowRightAfterItIsAppended) {
    std::vector<std::size_t> modes;
    // The hook writes the mode into calibration_voltage; finding it in the returned table shows
    // the hook edits the stored row itself.
    const auto table = initialize_coefficients([&](Coefficients& row, std::size_t mode) {
        modes.push_back(mode);
        row.calibration_voltage = static_cast<int>(mode);
    });
    ASSERT_EQ(modes.size(), 380u);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i], i);
        EXPECT_EQ(table[i].calibration_voltage, static_cast<int>(i));
    }
}

TEST(DefaultTable, FailingFillHookEndsTheBuild) {
    int calls = 0;
    EXPECT_THROW(initialize_coefficients([&](Coefficients&, std::size_t mode) {
                     ++calls;
                     if (mode == 5) throw std::runtime_error("no reply");
                 }),
                 std::runtime_error);
    // Modes 0 to 5 make six calls, and no row after the throwing one reaches the hook.
    EXPECT_EQ(calls, 6);
}

struct LookupCase {
    double frequency, voltage, current;
    std::size_t index;
    int limit, sense;
};

TEST(Lookups, ExactMatchFirstRowWinsAndMissesGiveRowZero) {
    const auto table = initialize_coefficients();
    // 9 * 28 + 8 means that 100000 Hz is the tenth block of 28 rows and that 2.0 V, 5.0 mA is its
    // ninth row. Misses return row 0, so they expect row 0's 2000 and 1000.
    const LookupCase cases[] = {
        {1, 1.0, 0.5, 0, 2000, 1000},
        {1, 10.0, 90.0, 27, 111, 10},
        {100000, 2.0, 5.0, 9 * 28 + 8, 400, 100},
        {3000000, 1.0, 0.5, 336, 2000, 1000},
        {3000000, 6.7, 10.0, 356, 670, 10},
        {12000000, 2.0, 10.0, 379, 200, 100},
        {100000, 3.3, 5.0, 0, 2000, 1000},     // not in the table
        {1, 6.70001, 10.0, 0, 2000, 1000},     // close is not equal
        {3000000, 7.5, 25.0, 0, 2000, 1000},   // 3 MHz has no 7.5 V
        {12000000, 2.5, 25.0, 0, 2000, 1000},  // 12 MHz stops at 2.0 V
        {100000.5, 1.0, 0.5, 0, 2000, 1000},   // a client's fractional frequency
    };
    testing_support::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frequency << " Hz " << c.voltage << " V " << c.current << " mA");
        EXPECT_EQ(get_index_of_coefficient(table, c.frequency, c.voltage, c.current), c.index);
        EXPECT_EQ(get_lim_resistor(table, c.frequency, c.voltage, c.current), c.limit);
        EXPECT_EQ(get_sense_resistor(table, c.frequency, c.voltage, c.current), c.sense);
    }
    EXPECT_EQ(log.text(), "") << "a plain miss logs nothing";

    auto replaced = table;
    // Row 100 now repeats row 0's key with other resistors; the scan stops at row 0, so 2000 still
    // comes back.
    replaced[100] = Coefficients{1, 1.0, 0.5, 7, 8};
    EXPECT_EQ(get_lim_resistor(replaced, 1, 1.0, 0.5), 2000) << "the first matching row decides";
}

TEST(Lookups, MaxCurrentFromLimitingResistor) {
    const auto table = initialize_coefficients();
    EXPECT_EQ(get_max_current(table, 1, 10.0, 111), 90.0);
    // No 1 Hz, 1 V row uses a 670 ohm limiting resistor, so the reverse lookup misses.
    EXPECT_EQ(get_max_current(table, 1, 1.0, 670), std::nullopt);
    EXPECT_EQ(get_max_current(table, 6000000, 3.0, 200), 15.0);
    EXPECT_EQ(get_max_current(table, 12000000, 4.0, 2000), std::nullopt);
    // Within one frequency and voltage every limiting resistor leads back to its own range.
    for (const auto& row : table)
        EXPECT_EQ(
            get_max_current(table, row.probe_signal_frequency, row.max_voltage, row.limit_mode),
            row.max_current);
}

TEST(Lookups, AbsentTableLogsForTheIndexAndFailsTheOthers) {
    testing_support::LogCapture log;
    // Only the index lookup answers for an absent table; it logs through the module logger and
    // gives 0.
    EXPECT_EQ(get_index_of_coefficient(nullptr, 1, 1.0, 0.5), 0u);
    EXPECT_THAT(
        log.text(),
        testing::HasSubstr(" - ERROR - utils.get_index_of_coefficient: No matching index found"));
    // The resistor lookups find the index before requiring the table, so they log the same error
    // and then throw.
    EXPECT_THROW(get_lim_resistor(nullptr, 1, 1.0, 0.5), std::invalid_argument);
    EXPECT_THROW(get_sense_resistor(nullptr, 1, 1.0, 0.5), std::invalid_argument);
    EXPECT_THROW(get_max_current(nullptr, 1, 1.0, 2000), std::invalid_argument);
    // A present but empty table misses with index 0, and reading row 0 with at() throws.
    EXPECT_THROW(get_lim_resistor(CoefficientTable{}, 1, 1.0, 0.5), std::out_of_range);
}

}  // namespace

// The instrument numbers its modes; the default table must hold mode i in row i, or the
// coefficients loaded from and saved to the instrument land in the wrong rows.
TEST(DefaultTable, RowIHoldsModeNumberI) {
    const auto table = mdserver::initialize_coefficients();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(md_measurer_lib::MODES_COUNT));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(md_measurer_lib::get_mode_id(row.probe_signal_frequency, row.max_voltage,
                                               row.max_current),
                  static_cast<int>(i));
    }
}
