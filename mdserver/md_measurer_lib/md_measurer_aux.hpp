// Pure conversions between the byte fields of the instrument's frames and numbers.
// Nothing here touches the port.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace md_measurer_lib {

// A byte string: a frame field, a reply payload.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// An argument that callers may give as an integer or a real, as the instrument's operations
// accept both. It remembers which, so that messages print it as it was passed.
class Number {
public:
    template <std::integral T>
    Number(T value) {  // NOLINT: implicit on purpose, like a numeric argument
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                value_ = static_cast<double>(value);
                return;
            }
        }
        value_ = static_cast<std::int64_t>(value);
    }
    template <std::floating_point T>
    Number(T value) : value_(static_cast<double>(value)) {}  // NOLINT

    bool is_integer() const { return std::holds_alternative<std::int64_t>(value_); }
    double as_double() const;
    // The value truncated toward zero; empty for a real that is not finite or does not fit
    // 64 bits, so that no caller converts out of range.
    std::optional<std::int64_t> truncated() const;
    // Integers plainly, reals the way the server prints them ("1.5", "5.0").
    std::string to_string() const;

private:
    std::variant<std::int64_t, double> value_;
};

// Voltage and current sequences of an IV-curve, in payload order: codes, or volts and
// milliamperes once converted.
struct IVCurve {
    std::vector<double> voltages;
    std::vector<double> currents;
};

// The points of a readout payload as signed 16-bit codes.
struct RawPoints {
    std::vector<int> x;  // voltage codes
    std::vector<int> y;  // current codes
};

// Every byte as two lowercase hex digits joined with ".": 53 11 -> "53.11"; empty -> "".
std::string to_dotted_hex(ByteView bytes);

// Hex text to bytes: every "." and blank is dropped and the rest read as digit pairs, so
// "53.11", "53 11" and "5311" all give 53 11. Odd digit counts and other characters are an
// ArgumentFailure.
Bytes parse_hex_text(std::string_view text);

// Splits a readout payload into 4-byte points (voltage code, current code; signed 16-bit,
// big-endian). A tail of 1 to 3 bytes after the last whole point is ignored.
RawPoints extract_points_from_array(ByteView points);

// Reads 0 to 8 bytes as a big-endian integer, two's complement over the full width when
// is_signed. Longer strings are an ArgumentFailure.
std::int64_t convert_bytes_to_int32(ByteView b_data, bool is_signed = false);

// Truncates data toward zero and writes it as exactly 4 bytes big-endian: unsigned
// (0..4294967295) or two's complement (-2147483648..2147483647). Out of range is an
// ArgumentFailure; nothing is clipped or wrapped.
Bytes convert_int32_to_bytes(Number data, bool is_signed = false);

// RuntimeFailure "Command {}. Device didn’t accept the data. Sent {}, got {}." when the
// reply's DATA differs from the DATA sent.
void check_acceptance(ByteView req_data, ByteView resp_data, ByteView command_id);

// Codes times the factors, voltages first, no rounding.
IVCurve convert_raw_data_to_iv(const std::vector<int>& voltages_raw,
                               const std::vector<int>& currents_raw, double k_voltages,
                               double k_currents);

// A 12-bit two's complement ADC code (full scale 1.0 V) in volts, rounded to 6 decimal
// places with halves to even: 2047 -> 0.999512, 2048 -> -1.0.
double convert_adc_code_to_voltage(int adc_code);
std::vector<double> convert_adc_code_to_voltage(const std::vector<int>& adc_codes);

}  // namespace md_measurer_lib
