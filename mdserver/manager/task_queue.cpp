/*
 * Keeps a deque of tasks under one mutex and signals one condition variable on each push or
 * wake(), so that the single consumer can block in wait_for_more_than until a producer adds work
 * or wake() interrupts it.
 */
#include "task_queue.hpp"

#include <utility>

namespace mdserver {

void TaskQueue::push(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Notifies after the lock is released, so a woken waiter does not block on the mutex straight
    // away.
    changed_.notify_all();
}

std::optional<Task> TaskQueue::try_pop() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return std::nullopt;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

std::size_t TaskQueue::size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::vector<std::string> TaskQueue::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& task : tasks_) out.push_back(task.name);
    return out;
}

bool TaskQueue::holds_only(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return tasks_.size() == 1 && tasks_.front().name == name;
}

void TaskQueue::wait_for_more_than(std::size_t count, std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    // Snapshot of the wake counter: any wake() after this point makes the predicate true even when
    // the queue size has not changed.
    const auto wakes = wakes_;
    changed_.wait_for(lock, timeout, [&] { return tasks_.size() > count || wakes_ != wakes; });
}

void TaskQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    changed_.notify_all();
}

}  // namespace mdserver
