// asaserver: the headless XML-RPC server of the instrument.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/end_process.hpp"
#include "mdserver/common/logger.hpp"
#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/process_objects.hpp"
#include "mdserver/rpc/server.hpp"

int main(int argc, char** argv) {
    mdserver::server_logger();
    mdserver::make_process_objects();

    apps::ServerOptions options;
    // Exit status 2 marks a command line that cannot be understood; status 1 marks a server
    // failure and also a normal return from run_server.
    try {
        options = apps::parse_args(std::vector<std::string>(argv + 1, argv + argc),
                                   mdserver::get_ip_address);
    } catch (const apps::CommandLineError& e) {
        // One write, so that the worker's first log line cannot land inside these two lines.
        const std::string report =
            apps::usage_line("asaserver") + "\nasaserver: error: " + e.what() + "\n";
        std::fputs(report.c_str(), stderr);
        apps::end_process(2);
    }

    // Any command line without --real selects the virtual measurer.
    const std::string measurer_type =
        options.real ? mdserver::REAL_MEASURER : mdserver::VIRTUAL_MEASURER;
    try {
        // The lambda captures options and measurer_type by reference; both stay alive because
        // end_process never returns to let main finish.
        mdserver::run_server([&] {
            return mdserver::ServerInitInfo{options.ip, measurer_type, options.port, options.help};
        });
    } catch (const std::exception& e) {
        const std::string report = std::string("asaserver: ") + e.what() + "\n";
        std::fputs(report.c_str(), stderr);
        apps::end_process(1);
    }
    // Reached only when run_server returns without throwing.
    apps::end_process(1);
}
