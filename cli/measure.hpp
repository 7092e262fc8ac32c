// One measurement as a client should make it: set, let the server measure, wait for the
// end of the queued work, read the curve.
#pragma once

#include <chrono>

#include "cli/curve.hpp"
#include "cli/server.hpp"
#include "typegate/value.hpp"

namespace asa_cli {

struct Measurement {
    typegate::Map settings;  // as sent with set_settings
    Curve curve;
};

// Polls get_last_operation_status until the queued work has ended. Throws ServerFailure
// when it ended with an error status or is still in progress after `limit`.
void wait_for_operation(const Server& server, std::chrono::milliseconds limit,
                        std::string_view what);

// The server's current settings with `changes` laid over them and trigger_mode Manual, sent
// with set_settings (which queues one measurement), then the wait, then get_ivc.
Measurement measure(const Server& server, const typegate::Map& changes,
                    std::chrono::milliseconds limit);

}  // namespace asa_cli
