#include "number_format.hpp"

#include <fmt/format.h>

namespace typegate {

std::string format_number(std::int64_t value) {
    return fmt::format("{}", value);
}

std::string format_number(double value) {
    // fmt's default float form is the shortest round-trip one, switching to an exponent
    // at the same thresholds as the clients' own printing; it only lacks the ".0".
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

}  // namespace typegate
