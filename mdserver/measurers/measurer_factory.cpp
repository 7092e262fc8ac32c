/*
 * Gives the factory hooks their defaults: each one returns a newly made RealMeasurer or
 * VirtualMeasurer, held by std::make_shared.
 */
#include "measurer_factory.hpp"

#include "mdserver/measurers/real/measurer_real.hpp"
#include "mdserver/measurers/virtual/measurer_virtual.hpp"

namespace mdserver {

std::shared_ptr<Measurer> make_real_measurer(const std::string& port) {
    return std::make_shared<RealMeasurer>(port);
}

std::shared_ptr<Measurer> make_virtual_measurer() {
    return std::make_shared<VirtualMeasurer>();
}

}  // namespace mdserver
