/*
 * Logs each frame exchanged with the instrument to one file. The file sink is shared by two
 * loggers owned by this object, so requests and replies interleave in the order they are logged.
 * Each line is flushed as soon as it is written, and any error spdlog raises while logging goes to
 * the caller's handler.
 */
#include "command_log.hpp"

#include <spdlog/sinks/basic_file_sink.h>

#include "failures.hpp"

namespace md_measurer_lib {

namespace {

// Sets the level and the flush trigger both to info, so every logged frame is written through at
// once rather than held in a buffer.
std::shared_ptr<spdlog::logger> make_channel(
    const char* name, const spdlog::sink_ptr& sink,
    const std::function<void(const std::string&)>& on_error) {
    auto channel = std::make_shared<spdlog::logger>(name, sink);
    channel->set_level(spdlog::level::info);
    channel->flush_on(spdlog::level::info);
    channel->set_error_handler(on_error);
    return channel;
}

}  // namespace

CommandLog::CommandLog(std::function<void(const std::string&)> on_error) {
    spdlog::sink_ptr fh;
    try {
        fh = std::make_shared<spdlog::sinks::basic_file_sink_mt>(COMMAND_LOG_FILE);
    } catch (const spdlog::spdlog_ex& e) {
        // The spdlog exception is rethrown as PortFailure, so callers that catch the library's
        // Failure also catch a log file that cannot be opened.
        throw PortFailure(std::string("Cannot open ") + COMMAND_LOG_FILE + ": " + e.what());
    }
    // Time stamp with milliseconds after a comma, then the channel name and the message.
    fh->set_pattern("%Y-%m-%d %H:%M:%S,%e %n - %v");
    logger_host_ = make_channel("Host: ", fh, on_error);
    logger_device_ = make_channel("Device: ", fh, on_error);
}

void CommandLog::log_request(ByteView id, ByteView data, ByteView crc) {
    logger_host_->info("{} {} {}", to_dotted_hex(id), to_dotted_hex(data), to_dotted_hex(crc));
}

// The reply's payload is logged as a fourth dotted field after ID, DATA and CRC.
void CommandLog::log_reply(ByteView id, ByteView data, ByteView crc, ByteView payload) {
    logger_device_->info("{} {} {} {}", to_dotted_hex(id), to_dotted_hex(data), to_dotted_hex(crc),
                         to_dotted_hex(payload));
}

}  // namespace md_measurer_lib
