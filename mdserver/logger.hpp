// The common log: one logger "server" at INFO with sinks that may come and go while other
// threads log. Log through the LOG_* macros so that each line names its module and function.
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

namespace mdserver {

// The "server" logger, set up on first use: console sink on standard error and, where the
// system journal can be reached, a journal sink.
spdlog::logger& server_logger();

// A formatter with the line format of the log, for sinks added later (window, file).
std::unique_ptr<spdlog::formatter> make_log_formatter();

// Attach or detach a sink; safe while other threads log. add_log_sink gives the sink the
// line format.
void add_log_sink(const spdlog::sink_ptr& sink);
void remove_log_sink(const spdlog::sink_ptr& sink);

}  // namespace mdserver

#define ASA_LOG(level, ...) SPDLOG_LOGGER_CALL(&::mdserver::server_logger(), level, __VA_ARGS__)
#define LOG_DEBUG(...) ASA_LOG(::spdlog::level::debug, __VA_ARGS__)
#define LOG_INFO(...) ASA_LOG(::spdlog::level::info, __VA_ARGS__)
#define LOG_WARNING(...) ASA_LOG(::spdlog::level::warn, __VA_ARGS__)
#define LOG_ERROR(...) ASA_LOG(::spdlog::level::err, __VA_ARGS__)
