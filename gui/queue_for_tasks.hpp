// Port checks that the GUI thread queues and the XML-RPC server's thread runs while that
// server is stopped, so that a slow connection attempt never blocks the window.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

#include "gui/port_check.hpp"
#include "mdserver/rpc/server.hpp"

namespace gui {

class QueueForTasks : public QObject, public mdserver::PortCheckTasks {
    Q_OBJECT

public:
    using Task = std::function<PortCheckResult()>;

    explicit QueueForTasks(QObject* parent = nullptr);

    void put_task(Task task);
    bool is_empty() override;
    // Takes the oldest task, waiting for one, runs it on the calling thread and emits
    // task_performed with its result.
    void perform_task() override;

signals:
    void task_performed(gui::PortCheckResult result);

private:
    std::mutex mutex_;
    std::condition_variable task_added_;
    std::deque<Task> tasks_;
};

}  // namespace gui
