/*
 * Sets up the process's one "server" logger, whose dist sink fans each record out to a
 * standard-error sink and, if the journal socket exists at first use, a journal sink. Later
 * callers add or remove sinks on that same dist sink while other threads log. Formatted lines use
 * a pattern with two custom flags: the capitalised level name and the stem of the logging file.
 * The logger is made on the first call to server_log and never freed.
 */
#include "logger.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <mutex>
#include <string_view>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace mdserver {

namespace {

// Level names in capitals, as the log has always shown them.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        // Indexed in spdlog's level order trace, debug, info, warn, err, critical, off: trace
        // shows as DEBUG and off as nothing.
        static constexpr std::string_view names[] = {"DEBUG", "DEBUG",    "INFO", "WARNING",
                                                     "ERROR", "CRITICAL", ""};
        const auto name = names[static_cast<int>(msg.level)];
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelNameFlag>();
    }
};

// The module is the stem of the source file that logs.
class ModuleFlag final : public spdlog::custom_flag_formatter {
public:
    // /src/x/test_logger.cpp gives test_logger; the cut is at the first dot, so a.b.cpp gives a,
    // and a record with no file gives an empty module.
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view file = msg.source.filename ? msg.source.filename : "";
        if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos)
            file.remove_prefix(slash + 1);
        if (const auto dot = file.find('.'); dot != std::string_view::npos)
            file = file.substr(0, dot);
        dest.append(file.data(), file.data() + file.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<ModuleFlag>();
    }
};

// Hands records to the system journal. Written here rather than taken from spdlog because
// spdlog's journal sink throws when the journal goes away, and the log must stay quiet then.
class JournalSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    // Syslog priorities in the same level order: 7 for trace and debug, then 6, 4, 3, 2. The
    // payload goes as %.*s because it is not null-terminated; nullptr ends the field list.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        static constexpr int priorities[] = {7, 7, 6, 4, 3, 2, 6};
        const auto& src = msg.source;
        sd_journal_send("MESSAGE=%.*s", static_cast<int>(msg.payload.size()), msg.payload.data(),
                        "PRIORITY=%d", priorities[static_cast<int>(msg.level)],
                        "SYSLOG_IDENTIFIER=asaserver", "CODE_FILE=%s",
                        src.filename ? src.filename : "", "CODE_LINE=%d", src.line, "CODE_FUNC=%s",
                        src.funcname ? src.funcname : "", nullptr);
    }
    void flush_() override {}
};

// Checked only when the log is set up, so a journal that appears later gets no sink.
bool journal_reachable() {
    struct stat st {};
    return ::stat("/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode);
}

struct ServerLog {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks =
        std::make_shared<spdlog::sinks::dist_sink_mt>();
    spdlog::logger logger{"server", sinks};

    // Flushing at INFO flushes every record that passes the level as it is written.
    ServerLog() {
        logger.set_level(spdlog::level::info);
        logger.flush_on(spdlog::level::info);
        add(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        // Added directly rather than through add: it sends the raw payload and source fields, so
        // it needs no line format.
        if (journal_reachable()) sinks->add_sink(std::make_shared<JournalSink>());
    }

    void add(const spdlog::sink_ptr& sink) {
        sink->set_formatter(make_log_formatter());
        sinks->add_sink(sink);
    }
};

ServerLog& server_log() {
    // Never destroyed: threads may log until the very end of the process.
    static ServerLog* log = new ServerLog;
    return *log;
}

}  // namespace

std::unique_ptr<spdlog::formatter> make_log_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelNameFlag>('W').add_flag<ModuleFlag>('Q');
    // After the time with milliseconds a line reads " - WARNING - test_logger.open_the_valve:
    // valve 3 opened"; %! is the function of the record's source location.
    formatter->set_pattern("%Y-%m-%d %H:%M:%S,%e - %W - %Q.%!: %v");
    return formatter;
}

spdlog::logger& server_logger() {
    return server_log().logger;
}

void add_log_sink(const spdlog::sink_ptr& sink) {
    server_log().add(sink);
}

void remove_log_sink(const spdlog::sink_ptr& sink) {
    server_log().sinks->remove_sink(sink);
}

}  // namespace mdserver
