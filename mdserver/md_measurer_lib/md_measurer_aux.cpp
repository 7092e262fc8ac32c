/*
 * Converts between byte fields and numbers: hex text in both directions, big-endian integers with
 * range checks, readout payloads split into code pairs, and ADC codes scaled to volts. Bad input
 * raises ArgumentFailure, and a write the instrument rejects raises RuntimeFailure. The functions
 * keep no state, so they may be called in any order.
 */
#include "md_measurer_aux.hpp"

#include <cmath>

#include <fmt/format.h>

#include "failures.hpp"
#include "typegate/number_format.hpp"

namespace md_measurer_lib {

// Integers above 2^53 in size may round when converted to double.
double Number::as_double() const {
    return is_integer() ? static_cast<double>(std::get<std::int64_t>(value_))
                        : std::get<double>(value_);
}

// 2.9 gives 2 and -2.9 gives -2; NaN, an infinity or 1e19 gives an empty result.
std::optional<std::int64_t> Number::truncated() const {
    if (is_integer()) return std::get<std::int64_t>(value_);
    const double t = std::trunc(std::get<double>(value_));
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    if (!std::isfinite(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::string Number::to_string() const {
    return is_integer() ? typegate::format_number(std::get<std::int64_t>(value_))
                        : typegate::format_number(std::get<double>(value_));
}

// A dot goes before every byte except the first, so a single byte has no dot.
std::string to_dotted_hex(ByteView bytes) {
    std::string text;
    for (const auto b : bytes) {
        if (!text.empty()) text += '.';
        fmt::format_to(std::back_inserter(text), "{:02x}", b);
    }
    return text;
}

// All digits are collected before pairing, so pairs ignore where the dots were: "5.31.1" gives the
// digits 5311, which become 53 11. The odd-count check sees the whole text.
Bytes parse_hex_text(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == '.' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw ArgumentFailure(
                fmt::format("Incorrect hex text '{}': '{}' is not a hex digit", text, c));
        digits += c;
    }
    if (digits.size() % 2 != 0)
        throw ArgumentFailure(
            fmt::format("Incorrect hex text '{}': odd number of hex digits", text));
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

RawPoints extract_points_from_array(ByteView points) {
    RawPoints result;
    // Whole 4-byte points only: a 10-byte payload gives 2 points and its last 2 bytes are dropped.
    const std::size_t count = points.size() / 4;
    result.x.reserve(count);
    result.y.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto point = points.subspan(4 * i, 4);
        result.x.push_back(static_cast<int>(convert_bytes_to_int32(point.first(2), true)));
        result.y.push_back(static_cast<int>(convert_bytes_to_int32(point.last(2), true)));
    }
    return result;
}

// Empty input gives 0. For signed ff fe, value is 0xfffe and bits is 16; the top bit is set, so
// the high bits are filled and the result is -2.
std::int64_t convert_bytes_to_int32(ByteView b_data, bool is_signed) {
    if (b_data.size() > 8)
        throw ArgumentFailure(
            fmt::format("Cannot read {} bytes as an integer, at most 8", b_data.size()));
    std::uint64_t value = 0;
    for (const auto b : b_data) value = (value << 8) | b;
    const std::size_t bits = 8 * b_data.size();
    // bits < 64 keeps the shift below 64, which would be undefined. An 8-byte value needs no
    // extension because the final cast already reads it as two's complement.
    if (is_signed && bits > 0 && bits < 64 && (value >> (bits - 1)) != 0)
        value |= ~std::uint64_t{0} << bits;
    return static_cast<std::int64_t>(value);  // two's complement reinterpretation at full width
}

Bytes convert_int32_to_bytes(Number data, bool is_signed) {
    const std::int64_t lo = is_signed ? std::numeric_limits<std::int32_t>::min() : 0;
    const std::int64_t hi = is_signed ? std::numeric_limits<std::int32_t>::max()
                                      : std::numeric_limits<std::uint32_t>::max();
    // The range check is done on the truncated value: signed -1.7 becomes -1 and is written as ff
    // ff ff ff, while unsigned 4294967296 is an ArgumentFailure.
    const auto value = data.truncated();
    if (!value || *value < lo || *value > hi)
        throw ArgumentFailure(fmt::format("{} should be in range {}: [{}; {}]", data.to_string(),
                                          is_signed ? "int32" : "uint32", lo, hi));
    const auto bits = static_cast<std::uint32_t>(*value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

void check_acceptance(ByteView req_data, ByteView resp_data, ByteView command_id) {
    // The four-iterator std::equal also compares lengths, so an echo that is longer or shorter
    // fails. Two empty fields count as accepted.
    if (std::equal(req_data.begin(), req_data.end(), resp_data.begin(), resp_data.end())) return;
    throw RuntimeFailure(
        fmt::format("Command {}. Device didn\u2019t accept the data. Sent {}, got {}.",
                    to_dotted_hex(command_id), to_dotted_hex(req_data), to_dotted_hex(resp_data)));
}

// Each sequence is scaled on its own, so the two results keep their input lengths even when those
// differ.
IVCurve convert_raw_data_to_iv(const std::vector<int>& voltages_raw,
                               const std::vector<int>& currents_raw, double k_voltages,
                               double k_currents) {
    IVCurve curve;
    curve.voltages.reserve(voltages_raw.size());
    curve.currents.reserve(currents_raw.size());
    for (const int v : voltages_raw) curve.voltages.push_back(v * k_voltages);
    for (const int c : currents_raw) curve.currents.push_back(c * k_currents);
    return curve;
}

double convert_adc_code_to_voltage(int adc_code) {
    constexpr double FULL_SCALE_V = 1.0;
    constexpr int HALF_RANGE = 2048;  // 12-bit codes
    // Bit 11 marks a negative code. For 4095: 4095 - 4096 = -1; -1/2048 = -0.00048828125; times
    // 1e6 is -488.28125; rint gives -488, so the result is -0.000488.
    const int code = (adc_code & HALF_RANGE) ? adc_code - 2 * HALF_RANGE : adc_code;
    // code / 2048 has at most 11 binary fraction digits, so times 1e6 is exact and rint
    // (round half to even in the default mode) rounds the true decimal value.
    const double volts = code * FULL_SCALE_V / HALF_RANGE;
    return std::rint(volts * 1e6) / 1e6;
}

std::vector<double> convert_adc_code_to_voltage(const std::vector<int>& adc_codes) {
    std::vector<double> volts;
    volts.reserve(adc_codes.size());
    for (const int code : adc_codes) volts.push_back(convert_adc_code_to_voltage(code));
    return volts;
}

}  // namespace md_measurer_lib
