/*
 * Draws an IV-curve as a fixed 800 by 600 SVG document. write_svg takes the voltage and current
 * ranges of the samples and turns each into a round Axis with nice_axis. It then maps data to
 * pixels through the plot rectangle inside the margins. Each Axis supplies the tick positions and
 * label text for the grid and the tick labels. Caller text passes through escape before it enters
 * the markup, and the samples end as one polyline in the order given.
 */
#include "cli/svg_plot.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace asa_cli {

namespace {

constexpr double WIDTH = 800, HEIGHT = 600;
constexpr double LEFT = 90, RIGHT = 30, TOP = 70, BOTTOM = 70;
// The plot area is what the margins leave: 680 by 460 pixels, with room on the left for the
// current labels and the rotated axis title.
constexpr double PLOT_W = WIDTH - LEFT - RIGHT, PLOT_H = HEIGHT - TOP - BOTTOM;
// The interval count nice_axis aims at. The step is rounded up to a round value, and widening low
// and high to whole steps can add intervals at the ends.
constexpr int TARGET_TICKS = 8;

// Turns the four characters that could break the markup or an attribute into entities, so a title
// such as "IV-curve <&>" reads back as text; every other char is copied unchanged.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::pair<double, double> range_of(const std::vector<double>& values) {
    // No samples give 0..0, which nice_axis widens to -1..1.
    if (values.empty()) return {0, 0};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return {*lo, *hi};
}

}  // namespace

Axis nice_axis(double min, double max) {
    // A NaN or infinite bound collapses the range to zero, which the padding below turns into
    // -1..1.
    if (!std::isfinite(min) || !std::isfinite(max)) min = max = 0;
    if (max - min <= 0) {
        // A flat curve (an open circuit, a server that has not measured yet) still gets an axis.
        const double pad = min == 0 ? 1.0 : std::fabs(min) * 0.1;
        min -= pad;
        max += pad;
    }
    const double rough = (max - min) / TARGET_TICKS;
    // Example: 0.0012..0.0047 gives rough 0.0004375 and power 0.0001; the first multiplier
    // reaching rough is 5, so the step is 0.0005.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Taken when rough exceeds five times its power; rough 7, for example, gives step 10.
    double step = 10 * power;
    for (const double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    // Rounding the ends outward to whole steps keeps the data inside: -5.1..4.2 with step 2
    // becomes -6..6.
    return {std::floor(min / step) * step, std::ceil(max / step) * step, step};
}

std::vector<double> Axis::ticks() const {
    std::vector<double> out;
    // The count is rounded from the span instead of stepping until high, so floating drift neither
    // loses nor adds the last tick; -1..1 with step 0.25 gives 8 intervals and 9 ticks.
    const auto n = static_cast<long>(std::llround((high - low) / step));
    for (long i = 0; i <= n; ++i) {
        const double t = low + static_cast<double>(i) * step;
        out.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);  // no "-0.0" labels
    }
    return out;
}

std::string Axis::label(double tick) const {
    // Decimals follow the step's power of ten: step 0.25 has power 0.1 and so one decimal, step 2
    // none. The 1e-9 keeps a power of ten whose logarithm comes out a hair below the integer from
    // flooring one too low.
    int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    // A step of 2.5 times a power of ten needs one decimal more than its power.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    // With this, step 0.25 prints -0.75 rather than -0.8.
    if (std::fabs(mantissa - 2.5) < 1e-6) ++decimals;
    return fmt::format("{:.{}f}", tick, decimals);
}

void write_svg(const Curve& curve, const std::string& title, const std::string& subtitle,
               std::ostream& out) {
    const auto [vmin, vmax] = range_of(curve.voltage);
    const auto [imin, imax] = range_of(curve.current);
    const Axis x = nice_axis(vmin, vmax);
    const Axis y = nice_axis(imin, imax);
    // Maps data to pixels across the plot rectangle; py puts y.high at the top and y.low at the
    // bottom, as SVG y grows downward.
    const auto px = [&](double v) { return LEFT + (v - x.low) / (x.high - x.low) * PLOT_W; };
    const auto py = [&](double i) { return TOP + (y.high - i) / (y.high - y.low) * PLOT_H; };

    // Reusing {0} and {1} gives width, height and viewBox one pair of values; the white rect gives
    // the picture an opaque background.
    out << fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} "
        "{1}\" "
        "font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
        "<rect width=\"{0}\" height=\"{1}\" fill=\"white\"/>\n",
        WIDTH, HEIGHT);
    out << fmt::format(
        "<text x=\"{}\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" "
        "font-weight=\"bold\">{}</text>\n",
        WIDTH / 2, escape(title));
    out << fmt::format("<text x=\"{}\" y=\"52\" text-anchor=\"middle\" fill=\"#444\">{}</text>\n",
                       WIDTH / 2, escape(subtitle));

    // Grid and tick labels.
    out << "<g class=\"grid\" stroke=\"#e2e2e2\" stroke-width=\"1\">\n";
    // Reusing {0} puts the tick's pixel at both ends of the line, so each x tick draws a vertical
    // line and each y tick a horizontal one across the plot.
    for (const double t : x.ticks())
        out << fmt::format("<line x1=\"{0:.2f}\" y1=\"{1}\" x2=\"{0:.2f}\" y2=\"{2}\"/>\n", px(t),
                           TOP, TOP + PLOT_H);
    for (const double t : y.ticks())
        out << fmt::format("<line x1=\"{1}\" y1=\"{0:.2f}\" x2=\"{2}\" y2=\"{0:.2f}\"/>\n", py(t),
                           LEFT, LEFT + PLOT_W);
    out << "</g>\n<g class=\"ticks\" fill=\"#222\">\n";
    for (const double t : x.ticks())
        out << fmt::format("<text x=\"{:.2f}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n", px(t),
                           TOP + PLOT_H + 20, x.label(t));
    for (const double t : y.ticks())
        out << fmt::format(
            "<text x=\"{}\" y=\"{:.2f}\" text-anchor=\"end\" "
            "dominant-baseline=\"middle\">{}</text>\n",
            LEFT - 8, py(t), y.label(t));
    out << "</g>\n";

    // The zero lines, where the range holds them, help to read a curve through the origin.
    out << "<g class=\"zero\" stroke=\"#999\" stroke-width=\"1\">\n";
    // Only drawn when zero lies strictly inside a range; at an end of the axis the frame already
    // runs there.
    if (x.low < 0 && x.high > 0)
        out << fmt::format("<line x1=\"{0:.2f}\" y1=\"{1}\" x2=\"{0:.2f}\" y2=\"{2}\"/>\n", px(0),
                           TOP, TOP + PLOT_H);
    if (y.low < 0 && y.high > 0)
        out << fmt::format("<line x1=\"{1}\" y1=\"{0:.2f}\" x2=\"{2}\" y2=\"{0:.2f}\"/>\n", py(0),
                           LEFT, LEFT + PLOT_W);
    out << "</g>\n";
    // Drawn after the grid and zero lines, so the frame lies over their ends.
    out << fmt::format(
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"#444\"/>\n",
        LEFT, TOP, PLOT_W, PLOT_H);

    out << fmt::format(
        "<text x=\"{}\" y=\"{}\" text-anchor=\"middle\" font-size=\"15\">Voltage, V</text>\n",
        LEFT + PLOT_W / 2, HEIGHT - 22);
    // The y title rotates about its own anchor point, so it reads bottom to top beside the current
    // labels.
    out << fmt::format(
        "<text x=\"24\" y=\"{0}\" text-anchor=\"middle\" font-size=\"15\" transform=\"rotate(-90 "
        "24 {0})\">"
        "Current, mA</text>\n",
        TOP + PLOT_H / 2);

    out << "<polyline class=\"ivc\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.6\" "
           "stroke-linejoin=\"round\" "
           "points=\"";
    // Each sample is written as "x,y" with two decimals, pairing voltage[i] with current[i], and
    // samples are separated by single spaces.
    for (std::size_t i = 0; i < curve.voltage.size(); ++i)
        out << fmt::format("{}{:.2f},{:.2f}", i ? " " : "", px(curve.voltage[i]),
                           py(curve.current[i]));
    out << "\"/>\n</svg>\n";
}

}  // namespace asa_cli
