#include "cli/measure.hpp"

#include <thread>

#include <fmt/format.h>

#include "cli/errors.hpp"
#include "cli/members.hpp"
#include "cli/methods.hpp"

namespace asa_cli {

namespace {

// An error status lasts only until the server's next background pass, some tens of
// milliseconds later; polling faster than that sees it.
constexpr std::chrono::milliseconds POLL_INTERVAL{10};

// Members that every measurer reads back as they were sent.
constexpr const char* READ_BACK_MEMBERS[] = {"probe_signal_frequency", "number_points",
                                             "max_voltage", "max_current"};
constexpr std::chrono::milliseconds READ_BACK_LIMIT{2000};

// get_settings answers what the server's background pass last read back, some tens of
// milliseconds after the work has ended. Until then, the next read-modify-write of the
// settings (the next measure) would send the previous values again; so wait for them,
// but not for ever: an instrument may report a value of its own.
void wait_for_read_back(const Server& server, const typegate::Map& sent) {
    const auto end = std::chrono::steady_clock::now() + READ_BACK_LIMIT;
    const auto matches = [&](const typegate::Map& answer) {
        for (const char* name : READ_BACK_MEMBERS) {
            const auto* a = answer.find(std::string(name));
            const auto* b = sent.find(std::string(name));
            if (!a || !b || !(*a == *b)) return false;
        }
        return true;
    };
    while (!matches(server.call_ok("get_settings")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(POLL_INTERVAL);
}

}  // namespace

void wait_for_operation(const Server& server, std::chrono::milliseconds limit,
                        std::string_view what) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The worker passes through ASA_OK for an instant between the queued tasks of one request
    // (settings, then measurement): only two ended reads in a row, one poll apart, count.
    // Any error seen meanwhile is the outcome, even if a later pass has cleared it.
    for (int ended_reads = 0; ended_reads < 2;) {
        const auto status =
            int_member(server.call("get_last_operation_status"), "operation_status");
        if (status < 0)
            throw ServerFailure(fmt::format("the {} failed: operation status {} ({}: {})", what,
                                            status, status_name(static_cast<int>(status)),
                                            status_meaning(static_cast<int>(status))));
        ended_reads = status == ASA_IN_PROGRESS ? 0 : ended_reads + 1;
        if (ended_reads == 0 && std::chrono::steady_clock::now() >= end)
            throw ServerFailure(fmt::format(
                "timed out: the {} has not ended after {:g} s (operation status 1, {})", what,
                std::chrono::duration<double>(limit).count(), status_name(ASA_IN_PROGRESS)));
        if (ended_reads < 2) std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

Measurement measure(const Server& server, const typegate::Map& changes,
                    std::chrono::milliseconds limit) {
    const Method& set_settings = *find_method("set_settings");
    const typegate::Map current = server.call_ok("get_settings");
    typegate::Map manual = changes;
    manual.set("trigger_mode", "Manual");
    Measurement result{merge_members(set_settings, current, manual), {}};

    server.call_ok("set_settings", {result.settings});
    wait_for_operation(server, limit, "measurement");
    wait_for_read_back(server, result.settings);
    result.curve = curve_from_answer(server.call_ok("get_ivc"));
    return result;
}

}  // namespace asa_cli
