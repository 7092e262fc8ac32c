/*
 * Implements the instrument connection: the constructor checks the baud rate and opens the serial
 * link, set_log_enabled opens the command log on first use, and send_command carries out one
 * request-reply exchange. send_command checks the three field sizes, logs the request, writes one
 * 8-byte frame, reads the 8-byte reply and, for a readout, its payload, then splits the bytes into
 * a Reply and checks its ID. The exchange relies on log_ being non-null whenever log_enabled_ is
 * true, which set_log_enabled keeps.
 */
#include "md_measurer_core.hpp"

#include <array>

#include <fmt/format.h>

#include "command_log.hpp"
#include "failures.hpp"
#include "mdserver/common/logger.hpp"
#include "serial_link.hpp"
#include "typegate/number_format.hpp"

namespace md_measurer_lib {

namespace {

// Frame layout is ID at offset 0, DATA at 2 and CRC at 6, 8 bytes in all; the reply slicing and
// the payload size bytes 4 and 5 rest on these offsets.
constexpr std::size_t ID_SIZE = 2;
constexpr std::size_t DATA_SIZE = 4;
constexpr std::size_t CRC_SIZE = 2;
constexpr std::size_t FRAME_SIZE = ID_SIZE + DATA_SIZE + CRC_SIZE;

SerialLink::Duration seconds(double s) {
    return SerialLink::Duration(s);
}

}  // namespace

ASAMeasurer::ASAMeasurer(std::string port, int baudrate, double max_response_time,
                         double max_byte_delay_time)
    : port_(std::move(port)),
      baudrate_(baudrate),
      max_response_time_(max_response_time),
      max_byte_delay_time_(max_byte_delay_time) {
    // Checked before the cast to unsigned, where -1 would become 4294967295; zero is refused as
    // well.
    if (baudrate_ <= 0) throw PortFailure(fmt::format("Invalid baudrate {}", baudrate_));
    serial_ = std::make_unique<SerialLink>(port_, static_cast<unsigned>(baudrate_));
}

ASAMeasurer::~ASAMeasurer() = default;

void ASAMeasurer::set_log_enabled(bool enabled) {
    // Opened only now: a working directory that cannot be written must not cost the
    // instrument while nobody asked for the log.
    if (enabled && !log_) {
        // If the log cannot be created, log_ stays null and log_enabled_ keeps its old value, so
        // send_command never dereferences an empty log_.
        try {
            // A failure to log must not break the exchange: it goes to the server's log.
            log_ = std::make_unique<CommandLog>(
                [](const std::string& message) { LOG_ERROR("{}", message); });
        } catch (const std::exception& failure) {
            LOG_ERROR("{}", failure.what());
            return;
        }
    }
    // Switching off keeps log_ open, so a later switch on reuses it without reopening the file.
    log_enabled_ = enabled;
}

void ASAMeasurer::check_field(ByteView data, std::size_t n_bytes, std::string_view field_name) {
    if (data.size() != n_bytes)
        throw ArgumentFailure(fmt::format("Incorrect {} field size. Got {}, should be {}",
                                          field_name, data.size(), n_bytes));
}

Reply ASAMeasurer::send_command(ByteView req_id, ByteView req_data, ByteView req_crc) {
    check_field(req_id, ID_SIZE, "ID");
    check_field(req_data, DATA_SIZE, "DATA");
    check_field(req_crc, CRC_SIZE, "CRC");

    if (log_enabled_) {
        try {
            log_->log_request(req_id, req_data, req_crc);
        } catch (const std::exception& e) {
            LOG_ERROR("{}", e.what());
        }
    }

    // A late reply to an earlier request must not be taken for this one.
    serial_->discard_input();

    std::array<std::uint8_t, FRAME_SIZE> frame{};
    std::copy(req_id.begin(), req_id.end(), frame.begin());
    std::copy(req_data.begin(), req_data.end(), frame.begin() + ID_SIZE);
    std::copy(req_crc.begin(), req_crc.end(), frame.begin() + ID_SIZE + DATA_SIZE);
    serial_->write(frame, seconds(max_response_time_));

    Bytes reply(FRAME_SIZE);
    const auto got =
        serial_->read(reply, seconds(max_response_time_), seconds(max_byte_delay_time_));
    // Zero bytes means no reply at all; any other count below 8 is a short reply, reported with
    // the count.
    if (got == 0)
        throw RuntimeFailure(fmt::format("Correct response was not received within {} s",
                                         typegate::format_number(max_response_time_)));
    if (got != FRAME_SIZE)
        throw RuntimeFailure(fmt::format("Expected {} bytes. Got {}", FRAME_SIZE, got));

    if (reply[0] == CMD_READOUT) {
        // Payload size is DATA bytes 2 and 3, big-endian: 01 00 gives 256 bytes, read into the
        // tail of the resized buffer.
        const std::size_t expected = 256u * reply[4] + reply[5];
        reply.resize(FRAME_SIZE + expected);
        const auto payload_got =
            serial_->read(std::span(reply).subspan(FRAME_SIZE), seconds(max_response_time_),
                          seconds(max_byte_delay_time_));
        // With an expected size of 0 the read gets nothing and returns 0, which passes the next
        // check.
        if (payload_got == 0 && expected != 0)
            throw RuntimeFailure(fmt::format("Payload was not received within {} s",
                                             typegate::format_number(max_response_time_)));
        if (payload_got != expected)
            throw RuntimeFailure(fmt::format("Expected {} bytes. Got {}", expected, payload_got));
    }

    Reply result;
    result.id.assign(reply.begin(), reply.begin() + ID_SIZE);
    result.data.assign(reply.begin() + ID_SIZE, reply.begin() + ID_SIZE + DATA_SIZE);
    result.crc.assign(reply.begin() + ID_SIZE + DATA_SIZE, reply.begin() + FRAME_SIZE);
    result.payload.assign(reply.begin() + FRAME_SIZE, reply.end());

    // The reply is logged before the ID check, so a mismatched reply still reaches the log.
    if (log_enabled_) {
        try {
            log_->log_reply(result.id, result.data, result.crc, result.payload);
        } catch (const std::exception& e) {
            LOG_ERROR("{}", e.what());
        }
    }

    // Compared only after the whole reply and its payload are read, so a wrong ID leaves no
    // payload bytes waiting in the input.
    if (!std::equal(result.id.begin(), result.id.end(), req_id.begin(), req_id.end()))
        throw RuntimeFailure(fmt::format("Response ID ({}) is not equal to Request ID: ({})",
                                         to_dotted_hex(result.id), to_dotted_hex(req_id)));
    return result;
}

}  // namespace md_measurer_lib
