// Reply handling of the frame transport: whatever bytes come back from the port, for one of
// the instrument operations. The port is a pseudo-terminal whose far side answers each
// request with the next reply the input describes; the operations may only fail with the
// protocol library's own failure kinds.
//
// Input: an operation byte and 8 bytes of its arguments, then replies, one per request: a
// flags byte, a 16-bit big-endian length and that many bytes (fewer at the end of the input). Flag
// bit 0 puts the request's ID into the reply, so that the parsing behind the ID check is reached;
// bit 1 pads a readout reply's payload to the size its header announces (long payloads without long
// inputs). A request without a reply meets silence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "mdserver/common/instrument_modes.hpp"
#include "mdserver/common/logger.hpp"
#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/md_measurer_lib/md_measurer_core.hpp"
#include "mdserver/tests/support/pty_peer.hpp"

namespace {

using md_measurer_lib::ASAMeasurer;
using md_measurer_lib::Bytes;
using md_measurer_lib::testing::Frame;
using md_measurer_lib::testing::PtyPeer;

// Short deadlines: a silent or short reply costs one of them per exchange.
constexpr double RESPONSE_TIME_S = 0.02;
constexpr double BYTE_GAP_S = 0.002;

constexpr std::size_t OPERATION_BYTES = 9;
constexpr std::uint8_t FIX_ID = 1;
constexpr std::uint8_t PAD_PAYLOAD = 2;
constexpr std::uint8_t READOUT = 0x41;
// The ID of the exchange that separates one input from the next; no instrument command.
constexpr std::uint8_t SYNC_ID[] = {0x5A, 0x7F};
constexpr std::uint8_t CRC[] = {0x55, 0x66};

struct Reply {
    std::uint8_t flags = 0;
    Bytes bytes;
};

class FakePort {
public:
    FakePort()
        : peer_([this](const Frame& request, PtyPeer& peer) { answer(request, peer); }),
          measurer_(peer_.device(), md_measurer_lib::BAUDRATE, RESPONSE_TIME_S, BYTE_GAP_S) {}

    ASAMeasurer& measurer() { return measurer_; }

    void load(std::deque<Reply> replies) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
    }

    // Brings the line back to a known state: every reply of this input written and
    // discarded, no request pending. A sync exchange whose answer carries a fresh number
    // can only succeed once the far side has caught up.
    void sync() {
        load({});
        for (;;) {
            ++nonce_;
            const std::uint8_t data[] = {
                static_cast<std::uint8_t>(nonce_ >> 24), static_cast<std::uint8_t>(nonce_ >> 16),
                static_cast<std::uint8_t>(nonce_ >> 8), static_cast<std::uint8_t>(nonce_)};
            try {
                const auto reply = measurer_.send_command(SYNC_ID, data, CRC);
                if (std::equal(reply.data.begin(), reply.data.end(), data, data + 4)) break;
            } catch (const md_measurer_lib::Failure&) {
            }
        }
        peer_.clear_requests();
    }

private:
    void answer(const Frame& request, PtyPeer& peer) {
        if (request[0] == SYNC_ID[0] && request[1] == SYNC_ID[1]) {
            peer.write(md_measurer_lib::testing::reply_to(
                request, std::vector<std::uint8_t>(request.begin() + 2, request.begin() + 6)));
            return;
        }
        std::optional<Reply> reply;
        {
            std::lock_guard lock(mutex_);
            if (replies_.empty()) return;
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
        auto& bytes = reply->bytes;
        if ((reply->flags & FIX_ID) && bytes.size() >= 2) {
            bytes[0] = request[0];
            bytes[1] = request[1];
        }
        if ((reply->flags & PAD_PAYLOAD) && bytes.size() >= 8 && bytes[0] == READOUT) {
            const std::size_t announced = 256u * bytes[4] + bytes[5];
            if (bytes.size() < 8 + announced) bytes.resize(8 + announced, 0xA5);
        }
        peer.write(bytes);
    }

    std::mutex mutex_;
    std::deque<Reply> replies_;
    PtyPeer peer_;
    ASAMeasurer measurer_;
    std::uint32_t nonce_ = 0;
};

void run_operation(ASAMeasurer& m, std::uint8_t choice, FuzzedDataProvider& in) {
    switch (choice % 12) {
        case 0: {
            const auto id = in.ConsumeBytes<std::uint8_t>(2);
            const auto data = in.ConsumeBytes<std::uint8_t>(4);
            m.send_command(id, data, CRC);
            break;
        }
        case 1:
            m.get_status();
            break;
        case 2:
            m.get_probes_temperature();
            break;
        case 3:
            m.get_hardware_version();
            m.get_firmware_version();
            m.get_serial_number();
            break;
        case 4:
            m.get_current_sensor_mode();
            break;
        case 5:
            m.set_probe_signal_frequency(in.ConsumeIntegral<std::uint32_t>());
            break;
        case 6:
            m.get_word_from_eeprom(in.ConsumeIntegral<std::uint16_t>());
            break;
        case 7:
            m.get_iv_curve(in.ConsumeIntegralInRange<std::int64_t>(0, 20000),
                           in.ConsumeIntegralInRange<std::int64_t>(1, 16383), in.ConsumeBool());
            break;
        case 8: {
            const auto& modes = mdserver::instrument_modes();
            const auto& mode = modes[in.ConsumeIntegralInRange<std::size_t>(0, modes.size() - 1)];
            m.read_calibration_coefficients(mode.frequency, mode.voltage, mode.current);
            break;
        }
        case 9:
            m.wait_for_the_measurement(0.05, 0.01);
            break;
        case 10:
            m.get_probe_signal_voltage();
            m.get_generator_offset_compensation();
            break;
        case 11:
            m.read_gen_temp_sensor_calibration_coefficients();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FakePort* port = [] {
        mdserver::server_logger().set_level(spdlog::level::off);
        return new FakePort;  // lives as long as the process: the peer thread must not end
    }();

    // The operation: byte 0 chooses it, bytes 1 to 8 are its arguments. Then the replies.
    if (size < OPERATION_BYTES) return 0;
    FuzzedDataProvider arguments(data + 1, OPERATION_BYTES - 1);
    std::deque<Reply> replies;
    std::size_t at = OPERATION_BYTES;
    while (at + 3 <= size) {
        Reply reply;
        reply.flags = data[at];
        const std::size_t length =
            std::min<std::size_t>(256u * data[at + 1] + data[at + 2], size - at - 3);
        reply.bytes.assign(data + at + 3, data + at + 3 + length);
        replies.push_back(std::move(reply));
        at += 3 + length;
    }
    port->load(std::move(replies));
    try {
        run_operation(port->measurer(), data[0], arguments);
    } catch (const md_measurer_lib::Failure&) {
        // Every malformed reply must end here: no reply, short, wrong ID, refused value.
    }
    port->sync();
    return 0;
}
