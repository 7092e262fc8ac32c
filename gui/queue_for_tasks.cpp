/*
 * A FIFO of port-check tasks: the GUI thread puts, one service thread takes, runs and emits each
 * result.
 */
#include "gui/queue_for_tasks.hpp"

#include <utility>

namespace gui {

QueueForTasks::QueueForTasks(QObject* parent) : QObject(parent) {
    qRegisterMetaType<PortCheckResult>();
}

void QueueForTasks::put_task(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // The waiting thread is notified after the lock is released, so it can take the task at once.
    task_added_.notify_one();
}

bool QueueForTasks::is_empty() {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

void QueueForTasks::perform_task() {
    Task task;
    {
        std::unique_lock lock(mutex_);
        task_added_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // The task runs outside the lock, so a slow connect never holds up put_task on the GUI thread.
    emit task_performed(task());
}

}  // namespace gui
