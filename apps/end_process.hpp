// How both programs end: the worker (and in the GUI the service threads) run until the very
// end, so the process leaves without running static destructors under them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace apps {

[[noreturn]] inline void end_process(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace apps
