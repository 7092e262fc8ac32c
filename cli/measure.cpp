#include "cli/measure.hpp"

#include <thread>

#include <fmt/format.h>

#include "cli/errors.hpp"
#include "cli/members.hpp"
#include "cli/methods.hpp"

namespace asa_cli {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{50};

}  // namespace

void wait_for_operation(const Server& server, std::chrono::milliseconds limit, std::string_view what) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The worker passes through ASA_OK for an instant between the queued tasks of one request
    // (settings, then measurement): only two ended reads in a row, one poll apart, count.
    int ended_reads = 0;
    std::int64_t status = ASA_IN_PROGRESS;
    while (true) {
        status = int_member(server.call("get_last_operation_status"), "operation_status");
        ended_reads = status == ASA_IN_PROGRESS ? 0 : ended_reads + 1;
        if (ended_reads == 2) break;
        if (std::chrono::steady_clock::now() >= end) {
            if (status != ASA_IN_PROGRESS) break;
            throw ServerFailure(fmt::format("timed out: the {} has not ended after {:.3g} s (operation status 1, {})",
                                            what, std::chrono::duration<double>(limit).count(),
                                            status_name(ASA_IN_PROGRESS)));
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    if (status != ASA_OK)
        throw ServerFailure(fmt::format("the {} failed: operation status {} ({}: {})", what, status,
                                        status_name(static_cast<int>(status)), status_meaning(static_cast<int>(status))));
}

Measurement measure(const Server& server, const typegate::Map& changes, std::chrono::milliseconds limit) {
    const Method& set_settings = *find_method("set_settings");
    const typegate::Map current = server.call_ok("get_settings");
    typegate::Map manual = changes;
    manual.set("trigger_mode", "Manual");
    Measurement result{merge_members(set_settings, current, manual), {}};

    server.call_ok("set_settings", {result.settings});
    wait_for_operation(server, limit, "measurement");
    result.curve = curve_from_answer(server.call_ok("get_ivc"));
    return result;
}

}  // namespace asa_cli
