// Waits for a condition that another thread makes true, polling it; false when the limit
// passes first. The limit is generous on purpose: it only ends a test that would hang.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testing_support
