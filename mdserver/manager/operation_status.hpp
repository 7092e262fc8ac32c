// The status of the last queued operation that clients poll. It answers a client's two
// questions, "is my work done?" and "did it succeed?":
//
//   ASA_IN_PROGRESS  client work is queued or running, or the overheat wait holds all work;
//   an error         the last client work failed (until a client queues new work), or else
//                    the worker's own work failed (until a full-information pass succeeds);
//   ASA_OK           otherwise.
//
// Written by the request thread (queueing) and the worker (outcomes); read by both.
#pragma once

#include <mutex>

#include "mdserver/common/status_code.hpp"

namespace mdserver {

class GlobalLastOperationStatus {
public:
    int get_status() const {
        std::lock_guard lock(mutex_);
        if (client_tasks_pending_ > 0 || overheat_wait_) return ASA_IN_PROGRESS;
        if (client_failure_ != ASA_OK) return client_failure_;
        return worker_error_;
    }

    // A client call queued one task: the status reads ASA_IN_PROGRESS until it has run, and the
    // failure of earlier client work is forgotten. Called before the task is queued, so that
    // the worker cannot finish it first.
    void client_task_queued() {
        std::lock_guard lock(mutex_);
        ++client_tasks_pending_;
        client_failure_ = ASA_OK;
    }

    // A client task ran; `outcome` is ASA_OK or its error code, which stays until a client
    // queues work again.
    void client_task_done(int outcome) {
        std::lock_guard lock(mutex_);
        if (client_tasks_pending_ > 0) --client_tasks_pending_;
        if (outcome < 0) client_failure_ = outcome;
    }

    // The outcome of the worker's own work (full-information passes, table loads, reopens, the
    // measurements of an "Auto" chain): an error stays until a good pass sets ASA_OK.
    void set_status(int status) {
        std::lock_guard lock(mutex_);
        worker_error_ = status < 0 ? status : ASA_OK;
    }

    // While a probe cools down nothing runs: the status reads ASA_IN_PROGRESS.
    void set_overheat_wait(bool waiting) {
        std::lock_guard lock(mutex_);
        overheat_wait_ = waiting;
    }

private:
    mutable std::mutex mutex_;
    int client_tasks_pending_ = 0;
    int client_failure_ = ASA_OK;
    int worker_error_ = ASA_OK;
    bool overheat_wait_ = false;
};

}  // namespace mdserver
