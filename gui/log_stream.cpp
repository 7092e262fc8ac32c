#include "gui/log_stream.hpp"

#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "mdserver/common/logger.hpp"

namespace gui {

namespace {

class SignalSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit SignalSink(LogStream& stream) : stream_(stream) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        auto size = formatted.size();
        while (size > 0 && (formatted[size - 1] == '\n' || formatted[size - 1] == '\r')) --size;
        emit stream_.log_received(QString::fromUtf8(formatted.data(), static_cast<int>(size)));
    }
    void flush_() override {}

private:
    LogStream& stream_;
};

}  // namespace

LogStream::LogStream(QObject* parent)
    : QObject(parent), sink_(std::make_shared<SignalSink>(*this)) {
    sink_->set_level(spdlog::level::info);
    mdserver::add_log_sink(sink_);
}

// The logger calls its sinks under its own lock, so once removed the sink is never entered again.
LogStream::~LogStream() {
    mdserver::remove_log_sink(sink_);
}

}  // namespace gui
