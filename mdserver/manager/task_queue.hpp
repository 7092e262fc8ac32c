// The queue of long operations: unbounded, first in first out, several producers, one consumer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdserver {

// An operation without arguments for the worker; the closure keeps the arguments of the call
// that made it, the name is what the worker recognises and logs. Client work (queued by a
// client's call) is what the last-operation status reports on; the worker's own work is not.
struct Task {
    std::string name;
    std::function<void()> run;
    bool client_work = false;
};

class TaskQueue {
public:
    void push(Task task);
    std::optional<Task> try_pop();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // Names of the waiting tasks, oldest first.
    std::vector<std::string> names() const;

    // True when the queue holds exactly one task and it has this name.
    bool holds_only(std::string_view name) const;

    // Waits until the queue holds more than `count` tasks, wake() is called, or the timeout
    // passes; returns at once if it already does.
    void wait_for_more_than(std::size_t count, std::chrono::steady_clock::duration timeout);

    // Ends every wait at once (used to stop a worker).
    void wake();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    std::size_t wakes_ = 0;
};

}  // namespace mdserver
