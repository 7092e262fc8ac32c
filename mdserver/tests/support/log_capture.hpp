// Collects the lines of the common log while a test runs; safe to read while other threads log.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "mdserver/common/logger.hpp"

namespace testing_support {

class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::string line(formatted.data(), formatted.size());
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines_.push_back(std::move(line));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

class LogCapture {
public:
    LogCapture() { mdserver::add_log_sink(sink_); }
    ~LogCapture() { mdserver::remove_log_sink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() { return sink_->lines(); }

    // Every line so far, each ended by a newline, as a console would show them.
    std::string text() {
        std::string all;
        for (const auto& line : lines()) all += line + '\n';
        return all;
    }

    // Lines that end with " - LEVEL - module.function: message" for this tail.
    int count(std::string_view tail) {
        const auto all = lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
            return line.size() >= tail.size() &&
                   line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        }));
    }
    bool has(std::string_view tail) { return count(tail) > 0; }

    // Lines that hold this text anywhere.
    int containing(std::string_view part) {
        const auto all = lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }

private:
    std::shared_ptr<LineSink> sink_ = std::make_shared<LineSink>();
};

}  // namespace testing_support
