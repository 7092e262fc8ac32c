/*
 * Emulates the instrument's register protocol. handle first lets a finished measurement or
 * calibration land through finish_if_due, then checks the frame, dispatches it by kind to set, get
 * or readout, and wraps the answer with reply_frame. Work runs in emulated time: start snapshots
 * the setup and fixes finish_at_, and a later call past that instant publishes the result, so
 * nothing changes between calls. The readout computes curve points on demand from the stored setup
 * instead of keeping samples.
 */
#include "instrument_emulator/instrument.hpp"

#include <fmt/format.h>

#include "instrument_emulator/registers.hpp"

namespace instrument_emulator {

namespace {

// The CRC field is compared with these fixed bytes and is never computed.
constexpr std::uint32_t GET_FILLER = 0x11223344;
constexpr std::uint8_t CRC_FILLER[2] = {0x55, 0x66};

// The fields a request must carry beside its command; anything else is line noise.
bool well_formed(const Frame& request) {
    if (request[6] != CRC_FILLER[0] || request[7] != CRC_FILLER[1]) return false;
    // Set and readout frames pass on the CRC check alone; their DATA is free.
    if (request[0] != KIND_GET) return true;
    const std::uint32_t data = frame_data(request);
    // An EEPROM read carries the address in the high half, so 0x00120000 reads word 0x12.
    if (request[1] == REG_EEPROM_WORD) return (data & 0xFFFF) == 0;
    return data == GET_FILLER;
}

}  // namespace

Instrument::Instrument(std::string eeprom_path, Load load, double time_scale)
    : eeprom_(std::move(eeprom_path)), load_(load), time_scale_(time_scale) {
    power_on_state();
}

void Instrument::power_on_state() {
    registers_.fill(0);
    // Registers outside the plain table stay 0, and the flags and jobs are cleared too, so a reset
    // also drops any running measurement and the stored curve. Load, time scale, refusals,
    // temperatures and EEPROM are not touched.
    for (const RegisterSpec& spec : plain_registers()) registers_[spec.number] = spec.power_on;
    button_flags_ = 0;
    measurement_ready_ = false;
    continuous_generator_ = false;
    point_formula_disabled_ = false;
    read_from_memory_ = false;
    finish_at_.reset();
    measuring_.reset();
    calibrating_.reset();
    curve_.reset();
}

// Only these registers can be refused; a set of any other number gets no reply whether or not it
// is refused.
bool Instrument::is_settable(std::uint8_t reg) {
    switch (reg) {
        case REG_CONTROL:
        case REG_STATUS:
        case REG_RESET:
        case REG_GENERATOR_MODE:
        case REG_CLEAR_EEPROM:
        case REG_EEPROM_WORD:
        case REG_POINT_FORMULA_DISABLE:
        case REG_READ_FROM_MEMORY:
            return true;
        default:
            return find_plain_register(reg) != nullptr;
    }
}

void Instrument::press(Probe probe) {
    // Flags accumulate until a set of the status register clears them.
    button_flags_ |= probe == Probe::gray ? C4702_MEAS_BY_BTN_GEN_FLAG : C4702_MEAS_BY_BTN_RX_FLAG;
}

void Instrument::set_raw_temperature(Probe probe, std::uint16_t raw) {
    raw_temperature_[probe == Probe::blue ? 0 : 1] = raw;
}

void Instrument::finish_if_due(Clock::time_point now) {
    // Due once now reaches finish_at_; with nothing started this returns at once.
    if (!finish_at_ || now < *finish_at_) return;
    measurement_ready_ = true;
    // Only a measurement replaces the curve; after a calibration the previous curve is still
    // served.
    if (measuring_) curve_ = measuring_;
    if (calibrating_) {
        registers_[REG_CALIBRATION_VOLTAGE] = static_cast<std::uint32_t>(calibrating_->voltage);
        registers_[REG_CALIBRATION_CURRENT] = static_cast<std::uint32_t>(calibrating_->current);
    }
    finish_at_.reset();
    measuring_.reset();
    calibrating_.reset();
}

std::uint32_t Instrument::status_word(Clock::time_point now) {
    finish_if_due(now);
    return C4702_MEASURER_DEVICE_READY_FLAG | (measurement_ready_ ? C4702_MEAS_READY_FLAG : 0) |
           button_flags_;
}

std::optional<Bytes> Instrument::handle(const Frame& request, Clock::time_point now) {
    finish_if_due(now);
    if (!well_formed(request)) return std::nullopt;
    const std::uint8_t reg = request[1];
    const std::uint32_t data = frame_data(request);
    std::optional<std::uint32_t> answer;
    switch (request[0]) {
        case KIND_SET:
            // A refused write skips set entirely; for DATA 0x00000001 the reply carries
            // 0xFFFFFFFE.
            if (refused_.contains(reg) && is_settable(reg)) return reply_frame(request, ~data);
            answer = set(reg, data, now);
            break;
        case KIND_GET:
            answer = get(reg, data, now);
            break;
        case KIND_READOUT:
            // Readouts of any other register get no reply.
            if (reg == REG_IV_CURVE) return readout(request, now);
            break;
        default:
            break;
    }
    if (!answer) return std::nullopt;
    return reply_frame(request, *answer);
}

std::optional<std::uint32_t> Instrument::set(std::uint8_t reg, std::uint32_t data,
                                             Clock::time_point now) {
    switch (reg) {
        case REG_CONTROL:
            start(data, now);
            return data;
        case REG_STATUS:
            // Each set bit clears its flag; bits 1 and 2 are the buttons, bit 0 the ready flag.
            if (data & C4702_MEAS_READY_FLAG) measurement_ready_ = false;
            // For example, data 3 clears the ready flag and the gray probe's button flag (value
            // 2).
            button_flags_ &= ~data;
            return data;
        case REG_RESET:
            if (data & C5303_RESET_FLAG) power_on_state();
            return data;
        case REG_GENERATOR_MODE:
            // High half: which flags are written; low half: their new values.
            if ((data >> 16) & C5304_GEN_CONTINUOUS_FLAG) {
                continuous_generator_ = (data & C5304_GEN_CONTINUOUS_FLAG) != 0;
            }
            return data;
        case REG_CLEAR_EEPROM:
            eeprom_.clear();
            return data;
        case REG_EEPROM_WORD: {
            const auto address = static_cast<std::uint16_t>(data >> 16);
            eeprom_.write(address, static_cast<std::uint16_t>(data));
            // The echo is what the EEPROM now holds at that address, so the host can compare it
            // with what it wrote.
            return std::uint32_t{address} << 16 | eeprom_.read(address);
        }
        case REG_POINT_FORMULA_DISABLE:
            point_formula_disabled_ = data != 0;
            return data;
        case REG_READ_FROM_MEMORY:
            read_from_memory_ = data != 0;
            return data;
        default:
            break;
    }
    const RegisterSpec* spec = find_plain_register(reg);
    if (spec == nullptr) return std::nullopt;
    // accepted_value decides what is stored, and the reply echoes the stored value rather than the
    // DATA sent.
    registers_[reg] = accepted_value(*spec, data);
    return registers_[reg];
}

std::optional<std::uint32_t> Instrument::get(std::uint8_t reg, std::uint32_t data,
                                             Clock::time_point now) {
    switch (reg) {
        case REG_STATUS:
            return status_word(now);
        case REG_GENERATOR_MODE:
            return continuous_generator_ ? 1u : 0u;
        case REG_TEMPERATURES:
            // Blue goes in the high half, gray in the low half.
            return std::uint32_t{raw_temperature_[0]} << 16 | raw_temperature_[1];
        case REG_HARDWARE_VERSION:
            return HARDWARE_VERSION;
        case REG_SERIAL_NUMBER:
            return SERIAL_NUMBER;
        case REG_FIRMWARE_VERSION:
            return FIRMWARE_VERSION;
        case REG_EEPROM_WORD: {
            const auto address = static_cast<std::uint16_t>(data >> 16);
            return std::uint32_t{address} << 16 | eeprom_.read(address);
        }
        default:
            break;
    }
    if (find_plain_register(reg) == nullptr) return std::nullopt;
    return registers_[reg];
}

SignalSetup Instrument::current_setup() const {
    // Snapshots the registers when a measurement starts, so later writes do not change its curve;
    // raw_adc_codes starts false and readout sets it.
    return {load_,
            registers_[REG_FREQUENCY],
            registers_[REG_AMPLITUDE],
            registers_[REG_LIMIT_RESISTOR],
            registers_[REG_SENSE_RESISTOR],
            registers_[REG_THINNING],
            registers_[REG_AVERAGING],
            static_cast<std::int32_t>(registers_[REG_GENERATOR_OFFSET]),
            static_cast<std::int32_t>(registers_[REG_CURRENT_OFFSET]),
            false};
}

void Instrument::start(std::uint32_t flags, Clock::time_point now) {
    // Without the start bit the write is only echoed, and any running job continues.
    if (!(flags & C5301_MEAS_START_FLAG)) return;
    // A new start abandons whatever was running.
    measurement_ready_ = false;
    measuring_.reset();
    calibrating_.reset();
    if (flags & C5301_DEVICE_CALIBRATION_FLAG) {
        // The components are known only when the calibration is done.
        calibrating_ =
            calibration_components(registers_[REG_FREQUENCY], registers_[REG_AMPLITUDE],
                                   registers_[REG_LIMIT_RESISTOR], registers_[REG_SENSE_RESISTOR]);
        // The duration comes from the register values, and scaled applies time_scale to it.
        finish_at_ = now + scaled(calibration_seconds(registers_), time_scale_);
        return;
    }
    measuring_ = current_setup();
    finish_at_ = now + scaled(measurement_seconds(registers_), time_scale_);
}

// Frame n starts at point n*F, F being the frame-size register, and its N payload bytes are
// the next N bytes of the point sequence, 4 bytes a point.
Bytes Instrument::readout(const Frame& request, Clock::time_point now) {
    finish_if_due(now);
    const std::uint32_t data = frame_data(request);
    // Low half: payload bytes to send; high half: frame index.
    const std::uint64_t size = data & 0xFFFF;
    // Example: frame 2 with a frame size of 64 starts at byte 2 × 64 × 4 = 512, which is point
    // 128; 64-bit arithmetic keeps the product from wrapping.
    const std::uint64_t first_byte = std::uint64_t{data >> 16} * registers_[REG_FRAME_SIZE] * 4;
    Bytes reply = reply_frame(request, data);
    // The payload defaults to zeros, and that is what a readout before any finished measurement
    // returns.
    reply.resize(FRAME_SIZE + size, 0);
    if (!curve_) return reply;
    SignalSetup setup = *curve_;
    // The conversion into volts and milliamperes is applied as the data leave the instrument.
    setup.raw_adc_codes = point_formula_disabled_;
    std::array<std::uint8_t, 4> point{};
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::uint64_t byte = first_byte + i;
        // Each point is computed once, when its first byte is reached, and its four bytes are then
        // copied one at a time, so a payload ending mid-point sends only part of the last point.
        if (i == 0 || byte % 4 == 0) {
            const auto [volts, amps] = point_codes(setup, byte / 4);
            put_be16(point.data(), static_cast<std::uint16_t>(volts));
            put_be16(point.data() + 2, static_cast<std::uint16_t>(amps));
        }
        reply[FRAME_SIZE + i] = point[byte % 4];
    }
    return reply;
}

std::string Instrument::describe(Clock::time_point now) {
    // status_word runs finish_if_due, so describing the state can complete a due measurement.
    std::string text = fmt::format("status=0x{:08x}", status_word(now));
    for (const RegisterSpec& spec : plain_registers()) {
        const std::uint32_t value = registers_[spec.number];
        // Signed registers are shown as two's-complement int32, so 0xFFFFFFFF prints as -1.
        if (spec.is_signed) {
            text += fmt::format(" {}={}", spec.name, static_cast<std::int32_t>(value));
        } else {
            text += fmt::format(" {}={}", spec.name, value);
        }
    }
    text += fmt::format(" generator_continuous={} point_formula_disabled={} read_from_memory={}",
                        int{continuous_generator_}, int{point_formula_disabled_},
                        int{read_from_memory_});
    text += fmt::format(" temperature_blue={} temperature_gray={}", raw_temperature_[0],
                        raw_temperature_[1]);
    return text;
}

}  // namespace instrument_emulator
