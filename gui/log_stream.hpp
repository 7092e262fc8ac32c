// Brings every line of the common log, from any thread, to the window: a log sink that
// emits one signal per record, which Qt delivers queued to the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <spdlog/common.h>

namespace gui {

class LogStream : public QObject {
    Q_OBJECT

public:
    // Attaches its sink (level INFO, the log's line format) to the "server" logger.
    explicit LogStream(QObject* parent = nullptr);
    // Detaches the sink; no record reaches this object afterwards.
    ~LogStream() override;

signals:
    // One formatted record without its line end.
    void log_received(const QString& line);

private:
    spdlog::sink_ptr sink_;
};

}  // namespace gui
