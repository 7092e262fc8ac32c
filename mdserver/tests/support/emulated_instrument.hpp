// The instrument emulator on a pseudo-terminal with a frame tap in front of it, and helpers
// to build and read the frames the tests expect on the line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "instrument_emulator/emulator.hpp"
#include "mdserver/common/logger.hpp"
#include "mdserver/measurers/measurer_failure.hpp"
#include "mdserver/measurers/real/measurer_real.hpp"
#include "mdserver/tests/support/frame_tap.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace real_measurer_testing {

// Short enough that a silent instrument fails an exchange quickly; only for tests of
// silence, as a loaded machine may well answer later than this.
inline constexpr mdserver::DeviceTimeouts SHORT_TIMEOUTS{0.5, 0.1};

inline instrument_emulator::EmulatorOptions quick_emulator(std::string eeprom_path = {}) {
    instrument_emulator::EmulatorOptions options;
    options.eeprom_path = std::move(eeprom_path);
    options.time_scale = 0.001;  // a thousandth of the instrument's own time
    return options;
}

struct EmulatedInstrument {
    explicit EmulatedInstrument(instrument_emulator::EmulatorOptions options = quick_emulator())
        : emulator(std::move(options)), tap(emulator.device_path()) {}

    // One control line; the emulator must take it.
    void control(std::string_view line) {
        const auto reply = emulator.control(line);
        ASSERT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
    }

    instrument_emulator::Emulator emulator;
    FrameTap tap;
};

// Log lines of the server while it lives; with debug, the debug lines too. Safe to read
// while other threads log.
class CapturedLog {
public:
    explicit CapturedLog(bool debug = false) : debug_(debug) {
        mdserver::add_log_sink(sink_);
        if (debug_) mdserver::server_logger().set_level(spdlog::level::debug);
    }
    ~CapturedLog() {
        if (debug_) mdserver::server_logger().set_level(spdlog::level::info);
        mdserver::remove_log_sink(sink_);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const {
        std::string all;
        for (const auto& line : sink_->lines()) all += line + "\n";
        return all;
    }
    std::size_t count(std::string_view needle) const {
        const auto all = text();
        std::size_t n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    bool debug_;
    std::shared_ptr<testing_support::LineSink> sink_ =
        std::make_shared<testing_support::LineSink>();
};

// A directory of its own for files a test makes, removed afterwards.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "asa-real-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Overwrites EEPROM words in an emulator's EEPROM file (big-endian 16-bit words).
inline void patch_eeprom_file(const std::filesystem::path& file, std::size_t address,
                              const std::vector<std::uint16_t>& words) {
    std::fstream eeprom(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(eeprom) << file;
    eeprom.seekp(static_cast<std::streamoff>(2 * address));
    for (const auto word : words) {
        const char bytes[2] = {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
        eeprom.write(bytes, 2);
    }
}

inline Frame frame(std::uint8_t kind, std::uint8_t reg, std::uint32_t data) {
    return {kind,
            reg,
            static_cast<std::uint8_t>(data >> 24),
            static_cast<std::uint8_t>(data >> 16),
            static_cast<std::uint8_t>(data >> 8),
            static_cast<std::uint8_t>(data),
            0x55,
            0x66};
}
inline Frame set_frame(std::uint8_t reg, std::uint32_t value) {
    return frame(0x53, reg, value);
}
inline Frame get_frame(std::uint8_t reg) {
    return frame(0x47, reg, 0x11223344);
}

inline std::uint8_t kind(const Frame& f) {
    return f[0];
}
inline std::uint8_t register_of(const Frame& f) {
    return f[1];
}
inline std::uint32_t data_of(const Frame& f) {
    return (std::uint32_t{f[2]} << 24) | (std::uint32_t{f[3]} << 16) | (std::uint32_t{f[4]} << 8) |
           f[5];
}

inline std::size_t count_frames(const std::vector<Frame>& frames, std::uint8_t kind_byte,
                                std::uint8_t reg) {
    std::size_t n = 0;
    for (const auto& f : frames) n += kind(f) == kind_byte && register_of(f) == reg;
    return n;
}

// "53.30 00.00.fd.e8": readable frame lists in failure messages.
inline std::string to_text(const Frame& f) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i == 2 || i == 6)
            text += ' ';
        else if (i > 0)
            text += '.';
        text += digits[f[i] >> 4];
        text += digits[f[i] & 15];
    }
    return text;
}
inline std::vector<std::string> to_text(const std::vector<Frame>& frames) {
    std::vector<std::string> texts;
    for (const auto& f : frames) texts.push_back(to_text(f));
    return texts;
}

// Voltage (V) and current (mA) of every readout reply in the instrument's byte stream, in
// order; the other replies are 8 bytes each.
struct Readout {
    std::vector<double> voltage;
    std::vector<double> current;
};
inline Readout readouts(const Frame& replies) {
    Readout readout;
    for (std::size_t i = 0; i + 8 <= replies.size();) {
        const bool is_readout = replies[i] == 0x41;
        const std::size_t payload =
            is_readout ? (std::size_t{replies[i + 4]} << 8 | replies[i + 5]) : 0;
        for (std::size_t p = i + 8; p + 4 <= i + 8 + payload && p + 4 <= replies.size(); p += 4) {
            readout.voltage.push_back(static_cast<std::int16_t>(replies[p] << 8 | replies[p + 1]) *
                                      0.001);
            readout.current.push_back(
                static_cast<std::int16_t>(replies[p + 2] << 8 | replies[p + 3]) * 0.01);
        }
        i += 8 + payload;
    }
    return readout;
}

// A default table with a few calibration values, so that their writes can be told apart.
inline mdserver::CoefficientTable marked_table() {
    auto table = mdserver::initialize_coefficients();
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i].generator_offset_compensation = 30000 + static_cast<int>(i);
        table[i].calibration_voltage = static_cast<int>(i % 2048);
        table[i].calibration_current = static_cast<int>((3 * i) % 2048);
    }
    return table;
}

// A real measurer on the emulated instrument, holding marked_table(); nothing sent yet.
struct MeasurerOnInstrument : ::testing::Test {
    EmulatedInstrument instrument;
    mdserver::RealMeasurer measurer{instrument.tap.path()};

    void SetUp() override { measurer.set_coefficients(marked_table()); }
};

inline mdserver::Settings settings_for(double frequency, double voltage, double current,
                                       int n_points) {
    mdserver::Settings settings;
    settings.probe_signal_frequency = frequency;
    settings.max_voltage = voltage;
    settings.max_current = current;
    settings.n_points = n_points;
    return settings;
}

}  // namespace real_measurer_testing
