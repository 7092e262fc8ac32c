/*
 * Simulates a measurement. measure copies the settings, builds a time axis in probe periods from
 * the points-per-period table, computes a resistor or capacitor response through the limiting
 * resistor taken from the coefficient table, adds non-negative uniform noise, then publishes the
 * finished curve by swapping one shared pointer under the mutex. get_measurement copies that
 * pointer under the same lock and trims the copy to the current point count, so a reader always
 * gets voltage and current from one measurement. A failed check in measure throws before anything
 * is stored, so the previous curve stays.
 */
#include "measurer_virtual.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "typegate/number_format.hpp"

namespace mdserver {

namespace {

using half = _Float16;

// Every stored value and most intermediate steps pass through this rounding, so results carry half
// precision rather than double.
half to_half(double value) {
    return static_cast<half>(value);
}

// The same numbers the instrument delivers with its thinning and averaging factors.
constexpr PerFrequency<int> POINTS_PER_PERIOD = per_frequency<int>({
    197,
    163,
    175,
    245,
    122,
    122,
    130,
    131,
    129,
    142,
    250,
    66,
    33,
    16,
    8,
});

// Each call seeds its own engine once; the lambda holds the engine through a shared_ptr, so copies
// of the returned function draw from one sequence.
VirtualMeasurer::UniformSource system_seeded_uniform() {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// n evenly spaced times from 0 to n / p periods, both ends included, in half precision.
std::vector<half> time_axis(int n, int p) {
    // Example: n = 512, p = 8 gives stop 64 periods and step 64/511. The last time is set to stop
    // directly because i * step can round short of it. With n = 1 the only time is 0.
    std::vector<half> t(static_cast<std::size_t>(n));
    if (n == 0) return t;
    const double stop = static_cast<double>(n) / p;
    const double step = n > 1 ? stop / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) t[i] = to_half(i * step);
    if (n > 1) t[n - 1] = to_half(stop);
    return t;
}

}  // namespace

// has_coefficients_ is declared after coefficients_, so it is initialized from the already built
// table. An empty uniform source falls back to the system-seeded generator.
VirtualMeasurer::VirtualMeasurer(UniformSource uniform)
    : coefficients_(initialize_coefficients()),
      has_coefficients_(!coefficients_.empty()),
      uniform_(uniform ? std::move(uniform) : system_seeded_uniform()) {}

// Only an exact match with a table frequency counts, so 7 Hz or 100000.5 Hz yield 0, which measure
// rejects.
int VirtualMeasurer::points_per_period(double frequency) {
    for (const auto& entry : POINTS_PER_PERIOD)
        if (static_cast<double>(entry.frequency) == frequency) return entry.value;
    return 0;
}

bool VirtualMeasurer::has_coefficients() const {
    return has_coefficients_;
}

std::optional<CoefficientTable> VirtualMeasurer::get_coefficients() {
    return coefficients_;
}

void VirtualMeasurer::set_coefficients(CoefficientTable new_coefficients) {
    coefficients_ = std::move(new_coefficients);
    has_coefficients_ = !coefficients_.empty();
}

// The pointer and point count are taken under the lock and copied outside it. A published curve is
// const and is replaced, never edited. A negative n_points gives an empty curve; a count above the
// stored length is cut to that length.
Curve VirtualMeasurer::get_measurement() const {
    std::shared_ptr<const StoredCurve> curve;
    int n_points = 0;
    {
        std::lock_guard lock(mutex_);
        curve = curve_;
        n_points = settings_.n_points;
    }
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(n_points, 0)),
                                         curve->current.size());
    Curve out;
    out.current.assign(curve->current.begin(), curve->current.begin() + n);
    out.voltage.assign(curve->voltage.begin(), curve->voltage.begin() + n);
    return out;
}

Settings VirtualMeasurer::get_settings() {
    std::lock_guard lock(mutex_);
    return settings_;
}

void VirtualMeasurer::set_settings(const Settings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void VirtualMeasurer::set_measurement_mode(const std::string&) {}

Buttons VirtualMeasurer::get_status_buttons() {
    return {};
}

Temperature VirtualMeasurer::get_temp_probes() {
    Temperature temperature;
    temperature.gray_temperature = 62;
    temperature.blue_temperature = 66;
    temperature.gray_overheat = temperature.gray_temperature > OVERHEAT_THRESHOLD;
    temperature.blue_overheat = temperature.blue_temperature > OVERHEAT_THRESHOLD;
    return temperature;
}

void VirtualMeasurer::measure() {
    // Working on a copy keeps the lock free while the curve is computed. The checks run in order:
    // frequency, then the upper point limit, then a negative count.
    const Settings settings = get_settings();
    const double f = settings.probe_signal_frequency;
    const double V = settings.max_voltage;
    const double I = settings.max_current;
    const int n = settings.n_points;

    const int p = points_per_period(f);
    if (p == 0)
        throw std::invalid_argument(fmt::format(
            "No points per period for probe signal frequency {}", typegate::format_number(f)));
    if (n > static_cast<int>(MAX_NUMBER_POINTS))
        throw std::out_of_range(
            fmt::format("Number of points {} is above {}", n, MAX_NUMBER_POINTS));
    if (n < 0) throw std::invalid_argument(fmt::format("Number of points {} is negative", n));

    const auto t = time_axis(n, p);
    const double r = get_lim_resistor(coefficients_, f, V, I);
    auto curve = std::make_shared<StoredCurve>();
    auto& voltage = curve->voltage;
    auto& current = curve->current;

    // The match is case-sensitive and exact; any other type, the empty string included, is treated
    // as a resistor of current_model_nominal ohms.
    if (settings.current_model_type == "Capacitor") {
        const double C = settings.current_model_nominal;
        const double w = 2 * std::numbers::pi * f;
        // Series RC at amplitude V: z is the impedance magnitude, q0 the charge amplitude and phi
        // the phase lead of the current. Current is rounded to half before it is scaled by 1000.
        const double z = std::sqrt(std::pow(w * C, -2) + r * r);
        const double q0 = V / (w * z);
        const double phi = std::atan(w * C * r);
        for (int i = 0; i < n; ++i) {
            const double a = PHASE + 2 * std::numbers::pi * static_cast<double>(t[i]) - phi;
            voltage[i] = to_half(q0 / C * std::cos(a));
            current[i] = to_half(static_cast<double>(to_half(w * q0 * std::sin(a))) * 1000);
        }
    } else {
        // The source signal is computed wholly in half precision, rounding after every step.
        const double R = settings.current_model_nominal;
        // 2 pi rounds to 6.28125 in half, so each period on the axis stops slightly short of a
        // full turn.
        const double two_pi = static_cast<double>(to_half(2 * std::numbers::pi));
        const double amplitude = static_cast<double>(to_half(V));
        for (int i = 0; i < n; ++i) {
            const double angle =
                static_cast<double>(to_half(PHASE + static_cast<double>(to_half(two_pi * t[i]))));
            const double sine = static_cast<double>(to_half(std::sin(angle)));
            const double s = static_cast<double>(to_half(amplitude * sine));
            // Voltage is the divider share R/(R+r) of s; current is s over R + r, scaled by 1000.
            // Example: R 150, r 2000, s 1 gives about 0.0698 and 0.465.
            voltage[i] = to_half(s * R / (R + r));
            current[i] = to_half(s / (R + r) * 1000);
        }
    }

    // Noise is never negative: it shifts the curve upward by at most a fiftieth of the range.
    for (int i = 0; i < n; ++i)
        voltage[i] = to_half(static_cast<double>(voltage[i]) + V / 50 * uniform_());
    for (int i = 0; i < n; ++i)
        current[i] = to_half(static_cast<double>(current[i]) + I / 50 * uniform_());

    // Publishing only after every check and computation means a throw above leaves curve_
    // untouched, and readers never see a half-filled curve.
    std::shared_ptr<const StoredCurve> finished = std::move(curve);
    std::lock_guard lock(mutex_);
    curve_ = std::move(finished);
}

// The calibration type is ignored; the fresh curve comes from the current settings.
void VirtualMeasurer::calibrate(int) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    measure();
}

}  // namespace mdserver
