/*
 * Builds the emulator's logger once, on first call, in a function-local static: a stderr sink, a
 * timestamped pattern with milliseconds and info level, which callers may raise to debug.
 */
#include "instrument_emulator/emulator_log.hpp"

#include <spdlog/sinks/stdout_sinks.h>

namespace instrument_emulator {

spdlog::logger& emulator_log() {
    static const std::shared_ptr<spdlog::logger> logger = [] {
        auto made = std::make_shared<spdlog::logger>(
            "asa-emulator", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        made->set_pattern("%Y-%m-%d %H:%M:%S.%e %n %l: %v");
        made->set_level(spdlog::level::info);
        return made;
    }();
    return *logger;
}

}  // namespace instrument_emulator
