/*
 * Models the load and its text form. load_response evaluates the generator sine at time t and
 * solves the chosen circuit with the series resistance, giving volts across the load and milliamps
 * through it. parse_load and describe_load convert between Load and control words.
 */
#include "instrument_emulator/load_model.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "instrument_emulator/words.hpp"

namespace instrument_emulator {

LoadResponse load_response(const Load& load, double amplitude_v, double frequency_hz,
                           double series_ohm, double t) {
    const double omega = 2.0 * std::numbers::pi * frequency_hz;
    const double generator_v = amplitude_v * std::sin(omega * t);
    switch (load.kind) {
        case LoadKind::open:
            return {generator_v, 0.0};
        case LoadKind::short_circuit:
            // All of the generator voltage drops across series_ohm; multiplying by 1000 turns amps
            // into milliamps.
            return {0.0, generator_v / series_ohm * 1000.0};
        case LoadKind::resistor: {
            // Example: 1 V through 100 Ω of series resistance into a 1000 Ω load gives 1/1100 A,
            // so 0.909 V and 0.909 mA.
            const double amps = generator_v / (series_ohm + load.value);
            return {amps * load.value, amps * 1000.0};
        }
        case LoadKind::capacitor: {
            // Steady state of the series RC circuit, from the phasors of current and voltage.
            const std::complex<double> capacitor_z{0.0, -1.0 / (omega * load.value)};
            // I = V / (R − j/(ωC)); multiplying each phasor by e^{jωt} and taking the imaginary
            // part gives the instantaneous value for a sine drive, with the current leading the
            // capacitor voltage.
            const std::complex<double> amps = amplitude_v / (series_ohm + capacitor_z);
            const std::complex<double> volts = amps * capacitor_z;
            const std::complex<double> rotation = std::polar(1.0, omega * t);
            return {(volts * rotation).imag(), (amps * rotation).imag() * 1000.0};
        }
        case LoadKind::diode: {
            // Piecewise linear: no current below the forward voltage, a small on-resistance above.
            if (generator_v <= load.value) return {generator_v, 0.0};
            // Example: 1.7 V against a 0.7 V diode and 100 Ω gives 1.0/101 A ≈ 9.9 mA and about
            // 0.71 V across the diode.
            const double amps = (generator_v - load.value) / (series_ohm + DIODE_ON_RESISTANCE_OHM);
            return {load.value + amps * DIODE_ON_RESISTANCE_OHM, amps * 1000.0};
        }
    }
    // Reached only for a kind outside the enum.
    return {};
}

Load parse_load(std::span<const std::string_view> words) {
    constexpr double max = std::numeric_limits<double>::max();
    // Shared by resistor, capacitor and diode: exactly one value, at least `low`, with no upper
    // bound but the largest double.
    const auto one_value = [&](std::string_view what, double low) {
        if (words.size() != 2)
            throw std::invalid_argument(fmt::format("load {} takes one value", words[0]));
        return parse_number<double>(words[1], what, low, max);
    };
    if (words.empty())
        throw std::invalid_argument("load needs a kind: resistor, capacitor, open, short or diode");
    const std::string_view kind = words[0];
    if (kind == "resistor") return {LoadKind::resistor, one_value("resistance in ohms", 1e-3)};
    if (kind == "capacitor")
        return {LoadKind::capacitor, one_value("capacitance in farads", 1e-15)};
    if (kind == "open" || kind == "short") {
        if (words.size() != 1)
            throw std::invalid_argument(fmt::format("load {} takes no value", kind));
        return {kind == "open" ? LoadKind::open : LoadKind::short_circuit, 0.0};
    }
    if (kind == "diode") {
        // A bare "diode" takes the default forward voltage.
        if (words.size() == 1) return {LoadKind::diode, DIODE_FORWARD_VOLTAGE_V};
        return {LoadKind::diode, one_value("forward voltage in volts", 0.0)};
    }
    throw std::invalid_argument(
        fmt::format("unknown load '{}': resistor, capacitor, open, short or diode", kind));
}

std::string describe_load(const Load& load) {
    switch (load.kind) {
        case LoadKind::resistor:
            return fmt::format("resistor {}", load.value);
        case LoadKind::capacitor:
            return fmt::format("capacitor {}", load.value);
        case LoadKind::open:
            return "open";
        case LoadKind::short_circuit:
            return "short";
        case LoadKind::diode:
            return fmt::format("diode {}", load.value);
    }
    return {};
}

}  // namespace instrument_emulator
