/*
 * Reads an IV-curve from a server answer and writes it as CSV or as a JSON document.
 * curve_from_answer pulls the "voltage" and "current" lists as doubles and checks that they have
 * equal lengths. write_csv and write_json then index both vectors by the same position. Malformed
 * answers throw ServerFailure.
 */
#include "cli/curve.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "cli/answer_format.hpp"
#include "cli/errors.hpp"
#include "typegate/number_format.hpp"

namespace asa_cli {

namespace {

// Integer elements are widened to double; any other element type throws, naming that type.
std::vector<double> numbers(const typegate::Value& answer, const std::string& name) {
    const auto* member = answer.member(name);
    if (!member || !member->is<typegate::List>())
        throw ServerFailure(fmt::format("the IV-curve answer lacks the list '{}'", name));
    std::vector<double> values;
    values.reserve(member->as<typegate::List>().size());
    for (const auto& item : member->as<typegate::List>()) {
        if (item.is<double>())
            values.push_back(item.as<double>());
        else if (item.is<std::int64_t>())
            values.push_back(static_cast<double>(item.as<std::int64_t>()));
        else
            throw ServerFailure(
                fmt::format("the IV-curve list '{}' holds a {}", name, typegate::type_name(item)));
    }
    return values;
}

}  // namespace

Curve curve_from_answer(const typegate::Value& answer) {
    // voltage is read first, so a missing voltage list is reported before a missing current list.
    Curve curve{numbers(answer, "voltage"), numbers(answer, "current")};
    // Equal lengths are what write_csv and the measure summary rely on when they index current by
    // the voltage index.
    if (curve.voltage.size() != curve.current.size())
        throw ServerFailure(fmt::format("the IV-curve has {} voltages but {} currents",
                                        curve.voltage.size(), curve.current.size()));
    return curve;
}

void write_csv(const Curve& curve, std::ostream& out) {
    // The header carries the units: voltage in volts, current in milliamperes.
    out << "voltage_V,current_mA\n";
    for (std::size_t i = 0; i < curve.voltage.size(); ++i)
        out << typegate::format_number(curve.voltage[i]) << ','
            << typegate::format_number(curve.current[i]) << '\n';
}

void write_json(const Curve& curve, const typegate::Map& settings, std::ostream& out) {
    const auto list = [](const std::vector<double>& values) {
        typegate::List items(values.begin(), values.end());
        return items;
    };
    typegate::Map units;
    units.set("voltage", "V").set("current", "mA");
    typegate::Map document;
    // The settings map goes in as given, next to a units map and the two lists of numbers.
    document.set("settings", settings)
        .set("units", units)
        .set("voltage", list(curve.voltage))
        .set("current", list(curve.current));
    out << to_json(document) << '\n';
}

}  // namespace asa_cli
