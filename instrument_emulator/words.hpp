// Splitting a control line into words and reading numbers from them, with the error
// messages the control reply shows.
#pragma once

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace instrument_emulator {

inline std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto start = line.find_first_not_of(" \t\r\n", pos);
        if (start == std::string_view::npos) break;
        const auto end = std::min(line.find_first_of(" \t\r\n", start), line.size());
        words.push_back(line.substr(start, end - start));
        pos = end;
    }
    return words;
}

// The whole word as a number of type T (integer or floating point), finite, within
// [low, high]; anything else is std::invalid_argument naming `what`.
template <class T>
T parse_number(std::string_view word, std::string_view what, T low, T high, int base = 10) {
    T value{};
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<T>) {
        result = std::from_chars(word.data(), word.data() + word.size(), value);
    } else {
        result = std::from_chars(word.data(), word.data() + word.size(), value, base);
    }
    const bool whole = result.ec == std::errc{} && result.ptr == word.data() + word.size();
    bool finite = true;
    if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(value);
    if (!whole || !finite || value < low || value > high) {
        throw std::invalid_argument(
            fmt::format("{} must be a number from {} to {}, got '{}'", what, low, high, word));
    }
    return value;
}

// A time scale factor of the emulator: 0 (no time at all) to 1000.
inline double parse_time_scale(std::string_view word) {
    return parse_number<double>(word, "time scale", 0.0, 1000.0);
}

}  // namespace instrument_emulator
