// Measuring side of the real measurer: the IV-curve, the probe buttons and temperatures.
#include <algorithm>
#include <cmath>

#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/measurers/real/curve_processing.hpp"
#include "mdserver/measurers/real/instrument_tables.hpp"
#include "mdserver/measurers/real/measurer_real.hpp"

namespace mdserver {

namespace {

// The same 12 MHz value as the settings code, where the client count is also fixed to 25 points.
constexpr std::int64_t PHASE_SORTED_FREQUENCY = 12000000;

// An n beyond the size gives the whole vector.
std::vector<double> first(const std::vector<double>& values, std::size_t n) {
    return {values.begin(),
            values.begin() + static_cast<std::ptrdiff_t>(std::min(n, values.size()))};
}

}  // namespace

void RealMeasurer::set_client_n_points(int n_points) {
    std::lock_guard lock(curve_mutex_);
    settings_.n_points = n_points;
}

void RealMeasurer::store_curve(std::vector<double> voltage, std::vector<double> current) {
    // Curve takes current before voltage. It is built outside the lock, so the lock is held only
    // for the pointer swap.
    auto curve = std::make_shared<const Curve>(Curve{std::move(current), std::move(voltage)});
    std::lock_guard lock(curve_mutex_);
    curve_ = std::move(curve);
}

// The returned pointer stays valid while a new curve replaces curve_.
std::shared_ptr<const Curve> RealMeasurer::stored_curve() const {
    std::lock_guard lock(curve_mutex_);
    return curve_;
}

Curve RealMeasurer::get_measurement() const {
    // Shortened under the lock, so a measurement stored meanwhile is either wholly before
    // or wholly after, never half of the pair.
    std::lock_guard lock(curve_mutex_);
    // A negative n_points is treated as 0.
    const auto n = static_cast<std::size_t>(std::max(settings_.n_points, 0));
    auto shortened =
        std::make_shared<const Curve>(Curve{first(curve_->current, n), first(curve_->voltage, n)});
    // Storing the shortened curve makes get_settings, which caps the client count by the stored
    // length, see the length the client was given.
    curve_ = shortened;
    return *shortened;
}

void RealMeasurer::measure() {
    auto& instrument = device();
    instrument.launch_measurement();
    instrument.debug_point_formula_disable_mode(false);
    instrument.wait_for_the_measurement();
    // The count read comes from the last read-back in device_settings_, not from the client count.
    auto curve = instrument.get_iv_curve(device_settings_.n_points, CURVE_FRAME_SIZE);

    const auto frequency = static_cast<std::int64_t>(settings_.probe_signal_frequency);
    if (frequency == PHASE_SORTED_FREQUENCY) {
        // Three coarse periods of 8.3 samples each become one period of 25 points.
        const auto m = static_cast<std::size_t>(3 * FULL_DESC_FREQ / frequency);
        set_client_n_points(static_cast<int>(m));
        place_phase_sorted_period(curve.voltages, m, FULL_DESC_FREQ, frequency);
        place_phase_sorted_period(curve.currents, m, FULL_DESC_FREQ, frequency);
    }
    // Looked up after phase sorting, so an unknown frequency throws after the client count may
    // already have been changed to 25.
    const auto kernel = find_frequency(AVERAGING_KERNEL_FOR_FREQ, static_cast<double>(frequency));
    if (!kernel)
        throw md_measurer_lib::ArgumentFailure("AVERAGING_KERNEL_FOR_FREQ. No key for " +
                                               std::to_string(frequency) + " Hz");
    const auto kernel_size = static_cast<std::size_t>(kernel->value);
    const auto delivered = curve.voltages.size();
    store_curve(circular_moving_average(curve.voltages, kernel_size),
                circular_moving_average(curve.currents, kernel_size));
    // The new curve holds the instrument's number of points; without this, a curve read
    // before the next read-back would be cut to the previous, shorter length for good.
    if (frequency != PHASE_SORTED_FREQUENCY)
        set_client_n_points(static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(device_settings_.n_points), delivered)));
}

// A raw curve, without phase sorting or averaging, for the offset search. Its length comes from
// the client count in settings_.
void RealMeasurer::_get_curves() {
    auto& instrument = device();
    instrument.launch_measurement();
    instrument.wait_for_the_measurement();
    auto curve = instrument.get_iv_curve(settings_.n_points, CURVE_FRAME_SIZE);
    store_curve(std::move(curve.voltages), std::move(curve.currents));
}

void RealMeasurer::set_measurement_mode(const std::string& mode) {
    // Only the exact string "Auto" turns the automatic generator mode on; any other string turns
    // it off.
    device().set_generator_operating_mode(mode == "Auto");
}

Buttons RealMeasurer::get_status_buttons() {
    auto& instrument = device();
    Buttons buttons;
    buttons.blue_probe_button = instrument.check_rx_button_pressed();
    buttons.gray_probe_button = instrument.check_gen_button_pressed();
    // Each flag is cleared only after it was read as set.
    if (buttons.blue_probe_button) instrument.reset_measurer_button_flag();
    if (buttons.gray_probe_button) instrument.reset_generator_button_flag();
    return buttons;
}

Temperature RealMeasurer::get_temp_probes() {
    auto& instrument = device();
    if (!gray_temperature_calibration_)
        gray_temperature_calibration_ = instrument.read_gen_temp_sensor_calibration_coefficients();
    const auto [blue, gray] = instrument.get_probes_temperature();
    const auto [factor, offset] = *gray_temperature_calibration_;
    temperature_.blue_temperature = blue;
    // Only the gray value is calibrated, and it is truncated towards zero: factor 0.5, raw 81 and
    // offset 3 give 43.5, which becomes 43.
    temperature_.gray_temperature = static_cast<int>(std::trunc(factor * gray + offset));
    // Overheat means strictly above the threshold.
    temperature_.gray_overheat = temperature_.gray_temperature > OVERHEAT_THRESHOLD;
    temperature_.blue_overheat = temperature_.blue_temperature > OVERHEAT_THRESHOLD;
    return temperature_;
}

}  // namespace mdserver
