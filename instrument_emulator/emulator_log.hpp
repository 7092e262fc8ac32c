// The emulator's own log: "asa-emulator" on standard error. Frame exchanges at debug level.
#pragma once

#include <spdlog/spdlog.h>

namespace instrument_emulator {

spdlog::logger& emulator_log();

}  // namespace instrument_emulator
