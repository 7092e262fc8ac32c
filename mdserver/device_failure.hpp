// Device-communication failures of the protocol library, handed on as the one failure kind
// the manager's worker tells apart (it records them as a connection error).
#pragma once

#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/measurer_failure.hpp"

namespace mdserver {

inline RuntimeFailure as_measurer_failure(const md_measurer_lib::RuntimeFailure& failure) {
    return RuntimeFailure(failure.what());
}

}  // namespace mdserver
