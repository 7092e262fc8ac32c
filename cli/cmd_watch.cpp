#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "cli/answer_format.hpp"
#include "cli/commands.hpp"
#include "cli/errors.hpp"
#include "cli/methods.hpp"
#include "cli/server.hpp"

namespace asa_cli {

namespace {

std::atomic<bool> interrupted{false};

// The first Ctrl-C ends the watch after the refresh in hand; the handler then resets
// itself, so a second Ctrl-C ends the program at once, even inside a slow call.
void on_interrupt(int) {
    interrupted = true;
}

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESETHAND;  // no SA_RESTART: the pause between refreshes wakes up
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Sleeps for `pause` unless interrupted first.
void pause_unless_interrupted(std::chrono::milliseconds pause) {
    timespec left{static_cast<time_t>(pause.count() / 1000),
                  static_cast<long>(pause.count() % 1000) * 1'000'000};
    while (!interrupted && nanosleep(&left, &left) != 0) {
    }
}

std::string clock_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// One refresh: the last-operation status, the buttons and the temperatures, as one record.
typegate::Map refresh(const Server& server) {
    typegate::Map record;
    record.set("time", clock_time());
    record.set("operation_status",
               int_member(server.call("get_last_operation_status"), "operation_status"));
    const auto buttons = server.call_ok("get_status_buttons");
    const auto temps = server.call_ok("get_temp_probes");
    for (const char* name : {"gray_button", "blue_button"})
        record.set(name, int_member(buttons, name));
    for (const char* name : {"gray_temp", "blue_temp", "overheat_gray", "overheat_blue"})
        record.set(name, int_member(temps, name));
    return record;
}

std::string text_line(const typegate::Map& r) {
    const auto get = [&](const char* name) { return typegate::repr(*r.find(std::string(name))); };
    const int status =
        static_cast<int>(r.find(std::string("operation_status"))->as<std::int64_t>());
    return fmt::format(
        "{}  status {} {}  buttons gray {} blue {}  temperature gray {} blue {}  overheat gray {} "
        "blue {}",
        r.find(std::string("time"))->as<std::string>(), status, status_name(status),
        get("gray_button"), get("blue_button"), get("gray_temp"), get("blue_temp"),
        get("overheat_gray"), get("overheat_blue"));
}

}  // namespace

int run_watch(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const auto interval = inv.seconds("interval", std::chrono::seconds{1});
    const long count = inv.number("count", 1, 1'000'000'000, 0);
    const Server server{inv.host, inv.seconds("timeout", std::chrono::seconds{5})};
    const bool json = inv.flag("json");

    interrupted = false;
    catch_interrupts();
    int status = EXIT_OK;
    for (long n = 0; !interrupted && (count == 0 || n < count); ++n) {
        if (n > 0) pause_unless_interrupted(interval);
        if (interrupted) break;
        try {
            const auto record = refresh(server);
            out << (json ? to_json(record) : text_line(record)) << std::endl;
            status = EXIT_OK;
        } catch (const std::exception&) {
            // The watch goes on: a server that restarts or a cable that is replugged comes back.
            err << clock_time() << "  ";
            status = report_failure(err);
            err.flush();
        }
    }
    return interrupted ? EXIT_OK : status;
}

}  // namespace asa_cli
