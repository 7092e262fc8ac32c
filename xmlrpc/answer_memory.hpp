// Keeps the memory of large answers in the process from one call to the next.
#pragma once

namespace xmlrpc::detail {

// A get_ivc answer builds and drops about a megabyte of values on every call. By default the
// C library hands such blocks back to the kernel when they are freed (mmap, heap trimming)
// and takes fresh, page-faulting memory on the next call, which costs more than writing the
// answer. Raising both thresholds above any answer's size keeps that memory for reuse. The
// setting is process-wide; it is made once, by the first endpoint.
void keep_answer_memory();

}  // namespace xmlrpc::detail
