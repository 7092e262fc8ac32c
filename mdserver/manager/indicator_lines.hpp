// The two indicator lamps on the DTR and RTS lines of a serial port.
#pragma once

#include <memory>
#include <string>

namespace mdserver {

inline constexpr const char* DIODE_PORT = "/dev/ttyS0";
inline constexpr unsigned DIODE_BAUDRATE = 921600;
// The lamp port never reads or writes, so its time-outs bound nothing; kept for the record.
inline constexpr double DIODE_MAX_RESPONSE_TIME_S = 5.0;
inline constexpr double DIODE_MAX_BYTE_DELAY_TIME_S = 0.1;

struct IndicatorLines {
    bool dtr = false;
    bool rts = false;

    bool operator==(const IndicatorLines&) const = default;
};

// DTR while the last operation is fine or in progress, RTS while it failed; both when the
// network link is down.
IndicatorLines indicator_lines(int operation_status, bool link_up);

// A serial port used only for its modem-control lines, through the Asio serial port and
// ioctl(TIOCMBIS/TIOCMBIC).
class DiodePort {
public:
    DiodePort();
    ~DiodePort();
    DiodePort(const DiodePort&) = delete;
    DiodePort& operator=(const DiodePort&) = delete;

    // Binds to the device and opens it at DIODE_BAUDRATE, 8N1. Throws std::runtime_error
    // naming the device and the reason when it cannot.
    void open(const std::string& device);
    bool is_open() const;

    // Asserts (true) or clears each line. The state is remembered even when the port is not
    // open, where it has no effect. Throws std::system_error when an open port refuses.
    void set_lines(IndicatorLines lines);
    IndicatorLines lines() const { return lines_; }

private:
    struct Port;
    std::unique_ptr<Port> port_;
    IndicatorLines lines_;
};

}  // namespace mdserver
