// The component between the probes and how it answers the generator's sine: the simple
// circuit models of the emulated instrument.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace instrument_emulator {

enum class LoadKind { resistor, capacitor, open, short_circuit, diode };

struct Load {
    LoadKind kind = LoadKind::resistor;
    double value = 1000.0;  // ohms, farads, or the diode's forward voltage in volts
};

inline constexpr double DIODE_FORWARD_VOLTAGE_V = 0.7;
inline constexpr double DIODE_ON_RESISTANCE_OHM = 1.0;

// Voltage across the load and current through it at one instant.
struct LoadResponse {
    double volts = 0.0;
    double milliamps = 0.0;
};

// The generator drives amplitude_v * sin(2 pi frequency_hz t) through series_ohm into the
// load; the answer is the steady state at time t (seconds).
LoadResponse load_response(const Load& load, double amplitude_v, double frequency_hz,
                           double series_ohm, double t);

// "resistor 1000", "capacitor 1e-6", "open", "short", "diode" or "diode 0.6", already split
// into words. Throws std::invalid_argument with a message for the control reply.
Load parse_load(std::span<const std::string_view> words);

// The load in the words parse_load reads.
std::string describe_load(const Load& load);

}  // namespace instrument_emulator
