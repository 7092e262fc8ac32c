// How long and how much one connection of the endpoint may take.
#pragma once

#include <chrono>
#include <cstddef>

namespace xmlrpc {

struct Deadlines {
    // A request must arrive whole within this time of its first byte, and its answer must
    // be taken within it too, so that trickling does not help.
    std::chrono::milliseconds request{10'000};
    // A connection waiting for a request (new or kept alive) is closed after this time.
    std::chrono::milliseconds idle{30'000};
};

// Larger request bodies are refused (a full coefficient table is about 150 KiB).
inline constexpr std::size_t BODY_LIMIT = 4 * 1024 * 1024;

// Open connections at most; each holds its buffers, so this bounds the endpoint's memory.
inline constexpr std::size_t MAX_CONNECTIONS = 64;

}  // namespace xmlrpc
