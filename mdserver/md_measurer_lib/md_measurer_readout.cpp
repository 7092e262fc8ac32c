// The IV-curve readout in frames and the wait for a finished measurement.
#include <thread>

#include <fmt/format.h>

#include "failures.hpp"
#include "md_measurer_commands.hpp"
#include "md_measurer_core.hpp"
#include "typegate/number_format.hpp"

namespace md_measurer_lib {

namespace {

constexpr std::uint8_t REG_READOUT = 0x01;
constexpr std::int64_t BYTES_PER_POINT = 4;

}  // namespace

IVCurve get_frame(ASAMeasurer& m, std::int64_t frame_number, std::int64_t num_points,
                  bool convert_adc_codes_to_voltages) {
    // The limits themselves are allowed although the messages say "less than".
    if (frame_number > MAX_FRAME_NUMBER)
        throw ArgumentFailure(fmt::format("Incorrect frame_number - {}. Should be less than {}",
                                          frame_number, MAX_FRAME_NUMBER));
    if (num_points > MAX_FRAME_POINTS)
        throw ArgumentFailure(fmt::format("Incorrect num_points - {}. Should be less than {}",
                                          num_points, MAX_FRAME_POINTS));
    // Negative values fail the u32 encoding below, as any value that does not fit.
    const std::int64_t word =
        frame_number < 0 || num_points < 0 ? -1 : frame_number << 16 | num_points * BYTES_PER_POINT;
    const Bytes id{CMD_READOUT, REG_READOUT};
    const Bytes data = convert_int32_to_bytes(word);

    // The reply echoes DATA, so its low half tells the transport how many payload bytes follow.
    const auto reply = m.send_command(id, data, DEFAULT_C);
    if (reply.data != data)
        throw RuntimeFailure(
            fmt::format("Command {}. Wrong response data: sent: {}; got: {}. Should be the same",
                        to_dotted_hex(id), to_dotted_hex(data), to_dotted_hex(reply.data)));

    const auto points = extract_points_from_array(reply.payload);
    if (convert_adc_codes_to_voltages)
        return convert_raw_data_to_iv(points.x, points.y, m.k_voltages(), m.k_currents());
    return {std::vector<double>(points.x.begin(), points.x.end()),
            std::vector<double>(points.y.begin(), points.y.end())};
}

IVCurve get_iv_curve(ASAMeasurer& m, std::int64_t num_points, std::int64_t frame_size,
                     bool convert_adc_codes_to_voltages) {
    if (frame_size < 1)
        throw ArgumentFailure(fmt::format("frame_size should be at least 1, got {}", frame_size));
    // Frames needed to cover num_points: floor((num_points - 1) / frame_size) + 1, none for 0.
    const std::int64_t frames = num_points <= 0 ? 0 : (num_points - 1) / frame_size + 1;
    IVCurve curve;
    for (std::int64_t frame_number = 0; frame_number < frames; ++frame_number) {
        const auto frame = get_frame(m, frame_number, frame_size, convert_adc_codes_to_voltages);
        curve.voltages.insert(curve.voltages.end(), frame.voltages.begin(), frame.voltages.end());
        curve.currents.insert(curve.currents.end(), frame.currents.begin(), frame.currents.end());
    }
    return curve;
}

void wait_for_the_measurement(ASAMeasurer& m, double timeout_s, double polling_period_s) {
    // The elapsed time is the sum of the pauses, not a clock: the status exchanges do not
    // count, so with the defaults the wait gives up after 51 pauses and 51 status reads.
    double elapsed_s = 0.0;
    while (!check_measurement_readiness(m)) {
        std::this_thread::sleep_for(std::chrono::duration<double>(polling_period_s));
        elapsed_s += polling_period_s;
        if (elapsed_s > timeout_s)
            throw TimeoutFailure(fmt::format("Measurement was not completed in {} s.",
                                             typegate::format_number(timeout_s)));
    }
}

}  // namespace md_measurer_lib
