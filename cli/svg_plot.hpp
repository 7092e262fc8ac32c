// An SVG picture of an IV-curve: current against voltage, with grid, ticks and axis titles.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/curve.hpp"

namespace asa_cli {

// An axis range with round tick steps (1, 2, 2.5 or 5 times a power of ten) that covers
// the data; a range without extent is widened so that the axis still has ticks.
struct Axis {
    double low = 0;
    double high = 1;
    double step = 1;
    std::vector<double> ticks() const;
    // Tick label text with as many decimals as the step needs.
    std::string label(double tick) const;
};

Axis nice_axis(double min, double max);

// The whole SVG document. The curve is one polyline (class "ivc") with a point per sample,
// in the order measured; `title` and `subtitle` stand above the plot.
void write_svg(const Curve& curve, const std::string& title, const std::string& subtitle,
               std::ostream& out);

}  // namespace asa_cli
