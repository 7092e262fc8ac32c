// An IV-curve as get_ivc answers it, and the files it is written to.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "typegate/value.hpp"

namespace asa_cli {

struct Curve {
    std::vector<double> voltage;  // V
    std::vector<double> current;  // mA
};

// The curve of a get_ivc answer; ServerFailure when the arrays are missing, not numbers,
// or of different lengths.
Curve curve_from_answer(const typegate::Value& answer);

// A header line "voltage_V,current_mA", then one line per point.
void write_csv(const Curve& curve, std::ostream& out);

// {"settings": {...}, "units": {...}, "voltage": [...], "current": [...]}
void write_json(const Curve& curve, const typegate::Map& settings, std::ostream& out);

}  // namespace asa_cli
