// The status of the last queued operation that clients poll; written by the request thread
// and the worker, the last write wins.
#pragma once

#include <atomic>

#include "mdserver/common/status_code.hpp"

namespace mdserver {

class GlobalLastOperationStatus {
public:
    int get_status() const { return status_.load(); }
    void set_status(int status) { status_.store(status); }

private:
    std::atomic<int> status_{ASA_OK};
};

}  // namespace mdserver
