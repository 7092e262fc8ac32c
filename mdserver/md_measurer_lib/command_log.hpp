// The optional log of every frame exchanged with the instrument, "commands.log" in the
// working directory: requests on the channel "Host: ", replies on "Device: ".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "md_measurer_aux.hpp"

namespace md_measurer_lib {

inline constexpr const char* COMMAND_LOG_FILE = "commands.log";

class CommandLog {
public:
    // Opens (creating if need be) the file for appending; PortFailure if it cannot.
    // on_error receives the message of any failure while logging later on.
    explicit CommandLog(std::function<void(const std::string&)> on_error);

    void log_request(ByteView id, ByteView data, ByteView crc);
    void log_reply(ByteView id, ByteView data, ByteView crc, ByteView payload);

private:
    // Loggers of this connection only, not registered process-wide, so that two connections
    // never share (and never double) a file sink.
    std::shared_ptr<spdlog::logger> logger_host_;
    std::shared_ptr<spdlog::logger> logger_device_;
};

}  // namespace md_measurer_lib
