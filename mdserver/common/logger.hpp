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

// A source file may name another module for its lines by defining ASA_LOG_MODULE_FILE before
// any include (a module split into several files keeps the module name its log readers know).
#ifndef ASA_LOG_MODULE_FILE
#define ASA_LOG_MODULE_FILE __FILE__
#endif
#define ASA_LOG(level, ...)                                                                  \
    do {                                                                                     \
        if (level >= SPDLOG_ACTIVE_LEVEL)                                                    \
            ::mdserver::server_logger().log(                                                 \
                ::spdlog::source_loc{ASA_LOG_MODULE_FILE, __LINE__, SPDLOG_FUNCTION}, level, \
                __VA_ARGS__);                                                                \
    } while (false)
#define LOG_DEBUG(...) ASA_LOG(::spdlog::level::debug, __VA_ARGS__)
#define LOG_INFO(...) ASA_LOG(::spdlog::level::info, __VA_ARGS__)
#define LOG_WARNING(...) ASA_LOG(::spdlog::level::warn, __VA_ARGS__)
#define LOG_ERROR(...) ASA_LOG(::spdlog::level::err, __VA_ARGS__)
