// Generic commands that take their ID and data as text or numbers, for tools and debugging.
#include <charconv>

#include <fmt/format.h>

#include "failures.hpp"
#include "md_measurer_commands.hpp"
#include "md_measurer_core.hpp"

namespace md_measurer_lib {

namespace {

// Bytes pass unchanged and text goes through parse_hex_text; the size is not checked here but by
// send_command.
Bytes field_bytes(const HexField& field) {
    if (const auto* bytes = std::get_if<Bytes>(&field)) return *bytes;
    return parse_hex_text(std::get<std::string>(field));
}

// The whole text must parse as a decimal int64: "12a", an empty string and a leading "+" all give
// ArgumentFailure, while "-5" is accepted.
std::int64_t decimal_of(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end)
        throw ArgumentFailure(fmt::format("Incorrect decimal DATA '{}'", text));
    return value;
}

// Bytes win whatever the format; with "dec" an integer or decimal text is encoded by
// convert_int32_to_bytes; otherwise only text is accepted, as hex.
Bytes data_bytes(const JsonData& data, std::string_view format, bool sign) {
    if (const auto* bytes = std::get_if<Bytes>(&data)) return *bytes;
    if (format == "dec") {
        const auto value = std::holds_alternative<std::int64_t>(data)
                               ? std::get<std::int64_t>(data)
                               : decimal_of(std::get<std::string>(data));
        return convert_int32_to_bytes(value, sign);
    }
    if (const auto* text = std::get_if<std::string>(&data)) return parse_hex_text(*text);
    throw ArgumentFailure("Integer DATA needs the format \"dec\"");
}

}  // namespace

void set_json_command(ASAMeasurer& m, const HexField& req_id, const JsonData& req_data,
                      const HexField& req_crc, std::string_view format, bool sign) {
    const Bytes id = field_bytes(req_id);
    const Bytes data = data_bytes(req_data, format, sign);
    const auto reply = m.send_command(id, data, field_bytes(req_crc));
    // The DATA sent is kept so the reply can be checked for an echo; the ID goes into the failure
    // message.
    check_acceptance(data, reply.data, id);
}

JsonValue get_json_command(ASAMeasurer& m, const HexField& req_id, const HexField& req_crc,
                           std::string_view format, bool sign) {
    const auto reply = m.send_command(field_bytes(req_id), DEFAULT_DATA, field_bytes(req_crc));
    // Any format other than "dec" gives dotted hex text.
    if (format == "dec") return convert_bytes_to_int32(reply.data, sign);
    return to_dotted_hex(reply.data);
}

}  // namespace md_measurer_lib
