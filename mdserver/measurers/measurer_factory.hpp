// How the manager makes measurers; the real one is plugged in here when the build has it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mdserver/measurers/measurer_interface.hpp"

namespace mdserver {

// A real measurer for a serial port name; it is made even when the port does not open.
// Must not fail when the port cannot be opened: the measurer logs that and its device calls
// fail later.
std::shared_ptr<Measurer> make_real_measurer(const std::string& port);

std::shared_ptr<Measurer> make_virtual_measurer();

// The manager's construction hooks; tests put scripted measurers in here.
struct MeasurerFactories {
    std::function<std::shared_ptr<Measurer>(const std::string& port)> make_real =
        make_real_measurer;
    std::function<std::shared_ptr<Measurer>()> make_virtual = make_virtual_measurer;
};

}  // namespace mdserver
