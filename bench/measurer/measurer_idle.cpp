// CPU used by an idle process: first with no measurer open (baseline: one pass a second),
// then holding an open virtual measurer. Processes the worker starts (the link check)
// are counted too.
//   bench_measurer_idle [seconds per phase, default 10]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "mdserver/manager/measurer.hpp"
#include "mdserver/manager/process_objects.hpp"

namespace {

double cpu_seconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    }
    return total;
}

// Percent of one core used while sleeping for `seconds`.
double idle_load(double seconds) {
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
    return 100.0 * (cpu_seconds() - cpu_start) / wall.count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    mdserver::make_process_objects();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the worker settle

    const double without = idle_load(seconds);
    mdserver::general_measurer().open_measurer(mdserver::VIRTUAL_MEASURER, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double with_virtual = idle_load(seconds);

    std::printf("idle CPU over %.0f s, percent of one core (worker and link checks included)\n",
                seconds);
    std::printf("  no measurer open (baseline)   %6.3f %%\n", without);
    std::printf("  virtual measurer open         %6.3f %%   goal < 2 %%\n", with_virtual);
    std::printf("  ratio virtual / baseline      %6.2f\n",
                without > 0 ? with_virtual / without : 0.0);
    return with_virtual < 2.0 ? 0 : 1;
}
