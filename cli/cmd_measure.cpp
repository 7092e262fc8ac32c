/*
 * Runs measure: the positionals are parsed as set_settings members, the output files are opened,
 * measure runs the whole set, wait and read sequence, and the curve is written as CSV, SVG and/or
 * JSON. A one-line summary follows unless standard output already carries data. Output ties a
 * command-line path to a stream and checks at the end that writing succeeded.
 */
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/errors.hpp"
#include "cli/measure.hpp"
#include "cli/members.hpp"
#include "cli/svg_plot.hpp"

namespace asa_cli {

namespace {

// An output named on the command line; "-" is standard output. Files are opened before
// the measurement, so that a wrong path does not cost one.
struct Output {
    std::string name;
    std::ofstream file;
    std::ostream* stream = nullptr;

    // The path "-" selects the given standard output. A file that cannot be opened throws here, in
    // the constructor, before any call reaches the server.
    Output(std::string path, std::ostream& standard_output) : name(std::move(path)) {
        if (name == "-") {
            stream = &standard_output;
            return;
        }
        // Binary mode avoids newline translation; trunc replaces an existing file.
        file.open(name, std::ios::binary | std::ios::trunc);
        if (!file) throw UsageError(fmt::format("cannot write '{}'", name));
        stream = &file;
    }
    // The flush comes first so that buffered write errors show in the stream state before it is
    // checked.
    void finish() {
        stream->flush();
        if (!*stream) throw UsageError(fmt::format("writing '{}' failed", name));
    }
};

// A missing or non-numeric member gives 0, so the subtitle shows 0 instead of failing.
double number(const typegate::Map& settings, const char* name) {
    const auto* v = settings.find(std::string(name));
    if (v && v->is<double>()) return v->as<double>();
    if (v && v->is<std::int64_t>()) return static_cast<double>(v->as<std::int64_t>());
    return 0;
}

std::string subtitle(const typegate::Map& s, std::size_t points) {
    return fmt::format("{:g} Hz, amplitude {:g} V, current range {:g} mA, {} points",
                       number(s, "probe_signal_frequency"), number(s, "max_voltage"),
                       number(s, "max_current"), points);
}

std::string summary(const Curve& c) {
    // minmax_element on an empty range would return end iterators that cannot be dereferenced;
    // this guard avoids that. curve_from_answer makes current as long as voltage, so both ranges
    // are non-empty here.
    if (c.voltage.empty()) return "0 points\n";
    const auto [vlo, vhi] = std::minmax_element(c.voltage.begin(), c.voltage.end());
    const auto [ilo, ihi] = std::minmax_element(c.current.begin(), c.current.end());
    return fmt::format("{} points, voltage {:g} to {:g} V, current {:g} to {:g} mA\n",
                       c.voltage.size(), *vlo, *vhi, *ilo, *ihi);
}

}  // namespace

int run_measure(const Invocation& inv, std::ostream& out, std::ostream&) {
    const Method& set_settings = *find_method("set_settings");
    const typegate::Map changes = parse_members(set_settings, inv.positionals);
    // An absent trigger_mode passes. Any value other than "Manual" is refused before a file is
    // opened or a call is made.
    if (const auto* mode = changes.find(std::string("trigger_mode"));
        mode && *mode != typegate::Value("Manual"))
        throw UsageError(
            "measure measures once with trigger_mode=Manual; for Auto use asa-cli HOST call "
            "set_settings");

    std::unique_ptr<Output> csv, svg;
    if (const auto path = inv.value("csv")) csv = std::make_unique<Output>(*path, out);
    if (const auto path = inv.value("svg")) svg = std::make_unique<Output>(*path, out);

    const auto limit = inv.seconds("timeout", std::chrono::seconds{30});
    // The same limit serves as the timeout of each call and as the deadline of the whole
    // measurement.
    const Measurement m = measure(Server{inv.host, limit}, changes, limit);

    if (csv) {
        write_csv(m.curve, *csv->stream);
        csv->finish();
    }
    if (svg) {
        write_svg(m.curve, "IV-curve, " + inv.host, subtitle(m.settings, m.curve.voltage.size()),
                  *svg->stream);
        svg->finish();
    }
    if (inv.flag("json")) write_json(m.curve, m.settings, out);
    // The summary is left out when standard output carries JSON, or CSV or SVG written to "-", so
    // data and text do not mix.
    if (!inv.flag("json") && (!csv || csv->name != "-") && (!svg || svg->name != "-")) {
        out << summary(m.curve);
        for (const auto* o : {csv.get(), svg.get()})
            if (o) out << "written: " << o->name << '\n';
    }
    return EXIT_OK;
}

}  // namespace asa_cli
