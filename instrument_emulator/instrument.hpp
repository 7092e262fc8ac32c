// The instrument behind the serial link: its registers, status word, measurement, own
// calibration, EEPROM, probe buttons and temperatures. It answers one request frame at a time;
// the caller serialises access (the emulator's service thread does).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "instrument_emulator/calibration_model.hpp"
#include "instrument_emulator/eeprom.hpp"
#include "instrument_emulator/frame.hpp"
#include "instrument_emulator/load_model.hpp"
#include "instrument_emulator/signal_model.hpp"
#include "instrument_emulator/timing.hpp"

namespace instrument_emulator {

enum class Probe { gray, blue };

inline constexpr std::uint32_t HARDWARE_VERSION = 0x00'02'01'00;  // 2.1.0 in DATA bytes 1 to 3
inline constexpr std::uint32_t FIRMWARE_VERSION = 0x00'01'04'00;  // 1.4.0
inline constexpr std::uint32_t SERIAL_NUMBER = 1000;
inline constexpr std::uint16_t ROOM_TEMPERATURE_RAW = 25;

class Instrument {
public:
    // time_scale: emulated time over the instrument's own (timing.hpp).
    Instrument(std::string eeprom_path, Load load, double time_scale);

    // The reply to one request frame, or nothing for a frame the instrument does not take: an
    // unknown command (a get of a set-only register too), a CRC field other than 55 66, or a
    // get whose DATA is not the filler 11 22 33 44 (an EEPROM read: not an address with a
    // zero low half).
    std::optional<Bytes> handle(const Frame& request, Clock::time_point now);

    // Physical events and conditions.
    void press(Probe probe);
    void set_raw_temperature(Probe probe, std::uint16_t raw);
    void set_load(const Load& load) { load_ = load; }
    const Load& load() const { return load_; }
    void set_time_scale(double time_scale) { time_scale_ = time_scale; }
    double time_scale() const { return time_scale_; }

    // Fault: writes to a refused register change nothing and are answered with the complement
    // of the DATA sent, so the host's echo test always fails.
    static bool is_settable(std::uint8_t register_number);
    void refuse(std::uint8_t register_number) { refused_.insert(register_number); }
    void accept_all() { refused_.clear(); }
    const std::set<std::uint8_t>& refused() const { return refused_; }

    std::uint32_t status_word(Clock::time_point now);
    // The registers, status and conditions as "name=value" words, for the control channel.
    std::string describe(Clock::time_point now);

private:
    void finish_if_due(Clock::time_point now);
    void power_on_state();
    std::optional<std::uint32_t> set(std::uint8_t reg, std::uint32_t data, Clock::time_point now);
    std::optional<std::uint32_t> get(std::uint8_t reg, std::uint32_t data, Clock::time_point now);
    void start(std::uint32_t flags, Clock::time_point now);
    SignalSetup current_setup() const;
    Bytes readout(const Frame& request, Clock::time_point now);

    Eeprom eeprom_;
    Load load_;
    double time_scale_;
    std::set<std::uint8_t> refused_;
    std::array<std::uint16_t, 2> raw_temperature_{ROOM_TEMPERATURE_RAW, ROOM_TEMPERATURE_RAW};

    std::array<std::uint32_t, 256> registers_{};
    std::uint32_t button_flags_ = 0;
    bool measurement_ready_ = false;
    bool continuous_generator_ = false;
    bool point_formula_disabled_ = false;
    bool read_from_memory_ = false;
    // A started measurement or calibration finishes at finish_at_; a measurement then
    // replaces the curve that the readout serves (none yet: the memory reads as zeros), a
    // calibration fills the calibration registers (until then they hold what they held).
    std::optional<Clock::time_point> finish_at_;
    std::optional<SignalSetup> measuring_;
    std::optional<CalibrationComponents> calibrating_;
    std::optional<SignalSetup> curve_;
};

}  // namespace instrument_emulator
