// An emulator in-process with a frame client on its device, and a scratch directory.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "frame_client.hpp"
#include "instrument_emulator/emulator.hpp"

namespace emulator_test {

using instrument_emulator::Emulator;
using instrument_emulator::EmulatorOptions;

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "asa-emulator-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A thousandth of the instrument's time, so tests hardly wait for the ready bit (a 1 Hz
// curve of 512 points takes 3.6 ms instead of 3.6 s).
inline EmulatorOptions quick_options() {
    EmulatorOptions options;
    options.time_scale = 0.001;
    return options;
}

class EmulatorTest : public ::testing::Test {
protected:
    Emulator emulator{quick_options()};
    FrameClient client{emulator.device_path()};
};

}  // namespace emulator_test
