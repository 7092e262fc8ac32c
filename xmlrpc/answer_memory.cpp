#include "answer_memory.hpp"

#include <malloc.h>

#include <mutex>

namespace xmlrpc::detail {

namespace {

// Above the largest answer (a 10000-point curve is about 1 MiB of text and as much in values)
// and the largest request body (4 MiB); the kept memory is bounded by what calls once needed.
constexpr int MMAP_THRESHOLD = 16 * 1024 * 1024;
constexpr int TRIM_THRESHOLD = 32 * 1024 * 1024;

}  // namespace

void keep_answer_memory() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
        ::mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
    });
}

}  // namespace xmlrpc::detail
