/*
 * Drives the instrument over its serial link. The constructor tries to open the port; if it
 * cannot, device_ stays empty and every later call through device() throws a PortFailure.
 * set_settings works out the delay, the sampling factors and the coefficient row for the requested
 * frequency, voltage and current. It writes them and reads them back through get_settings until
 * they match. get_settings refreshes settings_ and device_settings_, which calibration and
 * measurement read later. The coefficient table, loaded lazily by get_coefficients or replaced by
 * set_coefficients, must exist before settings are written.
 */
#include "measurer_real.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "mdserver/common/logger.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/measurers/measurer_failure.hpp"
#include "mdserver/measurers/real/instrument_tables.hpp"
#include "mdserver/measurers/real/offset_search.hpp"
#include "typegate/number_format.hpp"

namespace mdserver {

using md_measurer_lib::ArgumentFailure;
using md_measurer_lib::ASAMeasurer;
using md_measurer_lib::LookupFailure;
using md_measurer_lib::PortFailure;
using typegate::format_number;

namespace {

// At this probe frequency the client sees one phase-sorted period instead of the instrument's
// point count: 3 * 100000000 / 12000000 = 25 points.
constexpr std::int64_t PHASE_SORTED_FREQUENCY = 12000000;

std::string join(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// curve_ starts as two zero-filled vectors of MAX_NUMBER_POINTS, so stored_curve() is never null
// and get_settings can cap the client point count before any measurement.
RealMeasurer::RealMeasurer(const std::string& port, DeviceTimeouts timeouts, std::ostream& progress)
    : port_(port),
      progress_(progress),
      curve_(std::make_shared<const Curve>(
          Curve{std::vector<double>(MAX_NUMBER_POINTS), std::vector<double>(MAX_NUMBER_POINTS)})) {
    // A failure to open is logged and swallowed, so device_ stays null; get_coefficients still
    // works without it and builds the table with no filler.
    try {
        device_ =
            std::make_unique<ASAMeasurer>(port, md_measurer_lib::BAUDRATE,
                                          timeouts.max_response_time, timeouts.max_byte_delay_time);
    } catch (const std::exception& failure) {
        LOG_ERROR("Failed to open COM-port {}: {}", port, failure.what());
    }
}

RealMeasurer::~RealMeasurer() = default;

ASAMeasurer& RealMeasurer::device() {
    // A port failure, not a device-communication one: nothing was ever exchanged.
    if (!device_) throw PortFailure("COM-port " + port_ + " is not open");
    return *device_;
}

const CoefficientTable* RealMeasurer::loaded_table() const {
    return coefficients_ ? &*coefficients_ : nullptr;
}

CoefficientTable& RealMeasurer::table() {
    // Writing settings and calibrating need a loaded table, so get_coefficients or
    // set_coefficients must have run first.
    if (!coefficients_) throw std::logic_error("Coefficients of measurer have not been loaded");
    return *coefficients_;
}

// ---- Coefficient table -------------------------------------------------------------------

void RealMeasurer::fill_row_from_eeprom(Coefficients& row) {
    // Reads through device_ directly; get_coefficients passes this filler only when device_ is
    // set. The offset is copied as stored, while both calibration components are clamped to 0 ..
    // 2047, so a stored 3000 becomes 2047 and -5 becomes 0.
    const auto stored = device_->read_calibration_coefficients(row.probe_signal_frequency,
                                                               row.max_voltage, row.max_current);
    row.generator_offset_compensation = static_cast<int>(stored.generator_offset_compensation);
    row.calibration_voltage = static_cast<int>(std::clamp(
        stored.calibration_voltage, CALIBRATION_COMPONENT_MIN, CALIBRATION_COMPONENT_MAX));
    row.calibration_current = static_cast<int>(std::clamp(
        stored.calibration_current, CALIBRATION_COMPONENT_MIN, CALIBRATION_COMPONENT_MAX));
}

std::optional<CoefficientTable> RealMeasurer::get_coefficients() {
    if (!coefficients_) {
        try {
            // With an instrument, each row is filled from its EEPROM record.
            if (device_)
                coefficients_ = initialize_coefficients(
                    [this](Coefficients& row, std::size_t) { fill_row_from_eeprom(row); });
            else
                coefficients_ = initialize_coefficients();
            has_coefficients_ = !coefficients_->empty();
        } catch (const std::exception& failure) {
            LOG_ERROR("Coefficients of measurer has not been read: {}", failure.what());
            // A lost instrument is the caller's to handle; a bad record is not.
            if (dynamic_cast<const RuntimeFailure*>(&failure) ||
                dynamic_cast<const PortFailure*>(&failure))
                throw;
        }
    }
    return coefficients_;
}

void RealMeasurer::set_coefficients(CoefficientTable new_coefficients) {
    coefficients_ = std::move(new_coefficients);
    has_coefficients_ = !coefficients_->empty();
}

// ---- Settings ------------------------------------------------------------------------------

void RealMeasurer::set_settings(const Settings& settings) {
    const double frequency = settings.probe_signal_frequency;
    const double voltage = settings.max_voltage;
    const double current = settings.max_current;
    // The delay table doubles as the list of settable frequencies, so an unknown frequency stops
    // here before anything is written.
    const auto delay = find_frequency(DELAYS_BEFORE_MEASUREMENT, frequency);
    if (!delay)
        throw LookupFailure("DELAYS_BEFORE_MEASUREMENT. No key for " + format_number(frequency) +
                            " Hz");
    // The factors come from the table's integer key, so a request of 100000.0 Hz yields
    // define_factors(100000).
    const auto factors = define_factors(delay->frequency);

    std::vector<std::string> mismatched;
    // Each attempt rewrites every parameter, not only the mismatched ones. When the port never
    // opened, device() throws PortFailure on the first attempt.
    for (int attempt = 0; attempt < SET_SETTINGS_ATTEMPTS; ++attempt) {
        auto& instrument = device();
        instrument.set_delay_before_measurement(delay->value);
        instrument.set_probe_signal_frequency(frequency);
        instrument.set_probe_signal_voltage(voltage);
        instrument.set_measurement_num_points(settings.n_points);
        instrument.set_thinning_factor(factors.thinning);
        instrument.set_averaging_factor(factors.averaging);
        // A sensor mode that cannot be set is only logged. If the instrument then holds other
        // values, the read-back names the mode fields.
        try {
            instrument.set_current_sensor_mode(
                get_sense_resistor(loaded_table(), frequency, voltage, current),
                get_lim_resistor(loaded_table(), frequency, voltage, current), 1);
        } catch (const std::exception& failure) {
            LOG_ERROR("Current sensor mode cannot be set: {}", failure.what());
        }
        // The row chosen by frequency, voltage and current supplies the compensation and
        // calibration values. table() throws when no table is loaded.
        const auto& row =
            table().at(get_index_of_coefficient(loaded_table(), frequency, voltage, current));
        instrument.set_generator_offset_compensation(row.generator_offset_compensation);
        instrument.set_current_sensor_offset_compensation(0);
        instrument.set_calibration_voltage(row.calibration_voltage);
        instrument.set_calibration_current(row.calibration_current);

        mismatched = _check_settings_writing(settings);
        if (mismatched.empty()) return;
    }
    // The instrument does not hold what was asked for: say so rather than report success.
    const auto message = fmt::format("Settings were not applied after {} attempts, mismatched: {}",
                                     SET_SETTINGS_ATTEMPTS, join(mismatched));
    LOG_ERROR("{}", message);
    throw RuntimeFailure(message);
}

// Rebuilds from the same inputs what set_settings wrote, as a DeviceSettings, and compares it
// field by field with what the instrument reports.
std::vector<std::string> RealMeasurer::_check_settings_writing(const Settings& settings) {
    const double frequency = settings.probe_signal_frequency;
    const double voltage = settings.max_voltage;
    const double current = settings.max_current;
    const auto& rows = table();
    const auto& row = rows.at(get_index_of_coefficient(rows, frequency, voltage, current));
    // Dereferenced without a check, because set_settings has already found this frequency in the
    // delay table before calling here.
    const auto factors =
        define_factors(find_frequency(DELAYS_BEFORE_MEASUREMENT, frequency)->frequency);

    DeviceSettings target;
    target.probe_signal_frequency = frequency;
    target.max_voltage = voltage;
    target.n_points = settings.n_points;
    target.current_sense_mode = get_sense_resistor(rows, frequency, voltage, current);
    target.current_limit_mode = get_lim_resistor(rows, frequency, voltage, current);
    target.thinning_factor = factors.thinning;
    target.averaging_factor = factors.averaging;
    target.generator_offset_compensation = row.generator_offset_compensation;
    // set_settings writes 0 whatever the row holds, so 0 is what must read back.
    target.current_sensor_offset_compensation = 0;
    target.calibration_voltage = row.calibration_voltage;
    target.calibration_current = row.calibration_current;

    // The max-current ArgumentFailure in get_settings comes only after every device field has been
    // read, so that failure does not affect the comparison.
    try {
        get_settings();
    } catch (const std::exception&) {
        // Whatever was read before the failure is compared; the rest keeps its old value.
    }
    LOG_DEBUG("Target settings: {}", describe_device_settings(target));
    LOG_DEBUG("Real settings: {}", describe_device_settings(device_settings_));
    return mismatched_fields(target, device_settings_);
}

// Copies each parameter from the instrument into device_settings_ (raw values) and settings_ (the
// client's view). settings_.max_current is not read from the instrument; it is looked up in the
// table through the limit resistor.
Settings RealMeasurer::get_settings() {
    auto& instrument = device();
    const double frequency = instrument.get_probe_signal_frequency();
    settings_.probe_signal_frequency = frequency;
    device_settings_.probe_signal_frequency = frequency;
    const double voltage = instrument.get_probe_signal_voltage();
    settings_.max_voltage = voltage;
    device_settings_.max_voltage = voltage;

    if (frequency == PHASE_SORTED_FREQUENCY) {
        set_client_n_points(static_cast<int>(3 * FULL_DESC_FREQ / PHASE_SORTED_FREQUENCY));
    } else {
        const auto n_points = static_cast<std::int64_t>(instrument.get_measurement_num_points());
        const auto stored = static_cast<std::int64_t>(stored_curve()->current.size());
        // Otherwise the client count is capped by the stored curve's length: an instrument count
        // of 1000 with a stored curve of 500 gives 500, and an empty stored curve leaves the
        // instrument's count.
        set_client_n_points(static_cast<int>(stored > 0 ? std::min(n_points, stored) : n_points));
    }
    // device_settings_ keeps the instrument's own count, which is the value set_settings compares
    // against.
    device_settings_.n_points = instrument.get_measurement_num_points();

    const auto [sense, limit, amplifier] = instrument.get_current_sensor_mode();
    (void)amplifier;
    device_settings_.current_sense_mode = sense;
    device_settings_.current_limit_mode = limit;
    device_settings_.thinning_factor = instrument.get_thinning_factor();
    device_settings_.averaging_factor = instrument.get_averaging_factor();
    device_settings_.generator_offset_compensation = instrument.get_generator_offset_compensation();
    device_settings_.current_sensor_offset_compensation =
        instrument.get_current_sensor_offset_compensation();
    device_settings_.calibration_voltage = instrument.get_calibration_voltage();
    device_settings_.calibration_current = instrument.get_calibration_current();

    // A factor of 0 read from the instrument throws here, after device_settings_ has been filled.
    settings_.desc_frequency = static_cast<double>(calculate_disc_frequency(
        device_settings_.thinning_factor, device_settings_.averaging_factor));
    const auto max_current =
        get_max_current(loaded_table(), frequency, voltage,
                        static_cast<double>(device_settings_.current_limit_mode));
    // A combination missing from the table throws. settings_ then already holds the new frequency,
    // voltage and points but still the old max_current.
    if (!max_current) {
        const auto message =
            fmt::format("Frequency, max_voltage or limit resistor not correct: {}, {}, {}",
                        format_number(static_cast<std::int64_t>(frequency)), format_number(voltage),
                        format_number(device_settings_.current_limit_mode));
        LOG_ERROR("{}", message);
        throw ArgumentFailure(message);
    }
    settings_.max_current = *max_current;
    return settings_;
}

// ---- Calibration ---------------------------------------------------------------------------

void RealMeasurer::calibrate(int calibration_type) {
    // Both close variants run the same instrument calibration for the row of the current settings
    // and update that row in memory.
    switch (calibration_type) {
        case FAST_CLOSE_CALIBRATE:
        case FAST_CLOSE_CALIBRATE_AND_SAVE:
            _launch_calibration(settings_);
            return;
        case FAST_OPEN_CALIBRATE:
            calibrate_fast_open();
            return;
        // Only the row of the current settings is written to the EEPROM; the full open run saves
        // every row.
        case FAST_OPEN_CALIBRATE_AND_SAVE: {
            calibrate_fast_open();
            const auto& rows = table();
            _save_coefficient_to_eeprom(
                rows.at(get_index_of_coefficient(rows, settings_.probe_signal_frequency,
                                                 settings_.max_voltage, settings_.max_current)));
            return;
        }
        case FULL_CLOSE_CALIBRATE:
        case FULL_OPEN_CALIBRATE:
            _calibrate_full(calibration_type);
            return;
        default:
            LOG_ERROR("Calibration type is undefined: {}", calibration_type);
    }
}

// Each pass applies the search's current code, measures a raw curve and feeds back its zero level.
// The code returned is the one in force during the last measurement, not the next one the search
// proposed.
std::int64_t RealMeasurer::_calculate_offset_for_zero() {
    OffsetSearch search;
    for (int measurements = 1;; ++measurements) {
        const auto applied = search.offset;
        device().set_generator_offset_compensation(applied);
        _get_curves();
        if (calculate_offset_for_zero_level(search,
                                            calculate_zero_level_for_sin(stored_curve()->voltage)))
            return applied;
        // After 50 measurements without reaching the tolerance, the last applied code is kept.
        if (measurements >= OFFSET_SEARCH_MAX_MEASUREMENTS) {
            LOG_DEBUG("Maximum number of iterations performed to calculate offset_gen");
            return applied;
        }
    }
}

}  // namespace mdserver
