// Calibration side of the real measurer: the instrument's own calibration with short-circuited
// probes, the generator offset search with open probes, full runs over the table and the
// records written to the instrument's EEPROM.
#include <algorithm>

#include "mdserver/common/status_code.hpp"
#include "mdserver/measurers/real/measurer_real.hpp"
#include "mdserver/measurers/real/progress_bar.hpp"

namespace mdserver {

void RealMeasurer::_launch_calibration(const Settings& settings) {
    auto& instrument = device();
    instrument.launch_calibration();
    // The instrument's own calibration takes time: its components are ready with the status
    // word's ready flag, and reading them earlier would give the previous mode's.
    instrument.wait_for_the_measurement();
    // The row is updated only in memory; writing it to the EEPROM is a separate step. table()
    // throws when no table is loaded.
    auto& row = table().at(get_index_of_coefficient(loaded_table(), settings.probe_signal_frequency,
                                                    settings.max_voltage, settings.max_current));
    row.calibration_voltage = instrument.get_calibration_voltage();
    row.calibration_current = instrument.get_calibration_current();
}

void RealMeasurer::calibrate_fast_open() {
    const auto offset = _calculate_offset_for_zero();
    // Writes the found code so the instrument keeps it after the search.
    device().set_generator_offset_compensation(offset);
    auto& rows = table();
    // Matches the row by exact equality with settings_, unlike the index lookup. If no row is
    // equal, the instrument gets the offset but the table does not.
    const auto row = std::find_if(rows.begin(), rows.end(), [this](const Coefficients& candidate) {
        return candidate.max_voltage == settings_.max_voltage &&
               candidate.max_current == settings_.max_current &&
               candidate.probe_signal_frequency == settings_.probe_signal_frequency;
    });
    if (row != rows.end()) row->generator_offset_compensation = static_cast<int>(offset);
}

void RealMeasurer::_calibrate_full(int calibration_type) {
    const double frequency = settings_.probe_signal_frequency;
    const double voltage = settings_.max_voltage;
    const double current = settings_.max_current;

    Settings row_settings;
    // Each row is calibrated with the point count from the last read-back.
    row_settings.n_points = static_cast<int>(device_settings_.n_points);
    auto& rows = table();
    const bool close_probes = calibration_type == FULL_CLOSE_CALIBRATE;
    ProgressBar progress(close_probes ? "Progress of calibration with short circuited probes"
                                      : "Progress of calibration with open probes",
                         static_cast<int>(rows.size()), progress_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        row_settings.probe_signal_frequency = rows[i].probe_signal_frequency;
        row_settings.max_voltage = rows[i].max_voltage;
        row_settings.max_current = rows[i].max_current;
        // The read-back inside set_settings refreshes settings_ to this row, so
        // calibrate_fast_open, which matches on settings_, finds the row just set.
        set_settings(row_settings);
        if (close_probes)
            _launch_calibration(row_settings);
        else
            calibrate_fast_open();
        progress.step();
    }
    progress.finish();
    // Only the open run saves the table; a close run leaves its calibration values in memory.
    if (!close_probes) _save_coefficients_to_eeprom();

    // Restores the settings in force before the run.
    row_settings.probe_signal_frequency = frequency;
    row_settings.max_voltage = voltage;
    row_settings.max_current = current;
    set_settings(row_settings);
}

void RealMeasurer::_save_coefficient_to_eeprom(const Coefficients& row) {
    const md_measurer_lib::MDCalibrationCoefficientsSet record{
        row.generator_offset_compensation, row.calibration_current, row.calibration_voltage};
    // Written under the row's frequency, voltage and current, the same keys fill_row_from_eeprom
    // reads with.
    device().write_calibration_coefficients(row.probe_signal_frequency, row.max_voltage,
                                            row.max_current, record);
}

void RealMeasurer::_save_coefficients_to_eeprom() {
    const auto& rows = table();
    ProgressBar progress("Progress of saving calibration coefficients to EEPROM",
                         static_cast<int>(rows.size()), progress_);
    // Each row is written once, in table order, with one progress line per row.
    for (const auto& row : rows) {
        _save_coefficient_to_eeprom(row);
        progress.step();
    }
    progress.finish();
}

}  // namespace mdserver
