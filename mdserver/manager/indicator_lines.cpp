/*
 * Turns an operation status and the link state into two lamp states and drives them on a serial
 * port's DTR and RTS lines. DiodePort keeps the Asio objects behind a pointer to Port. open
 * configures the device, and set_lines records the wanted state before it is pushed to an open
 * port.
 */
#include "indicator_lines.hpp"

#include <sys/ioctl.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>

#include "mdserver/common/status_code.hpp"

namespace mdserver {

// io is declared before serial, so it is built first and destroyed last, and the serial port has
// its context for its whole life.
struct DiodePort::Port {
    boost::asio::io_context io;
    boost::asio::serial_port serial{io};
};

// Example: ASA_OK with the link up gives DTR on and RTS off; any status with the link down gives
// both on.
IndicatorLines indicator_lines(int operation_status, bool link_up) {
    return {.dtr = operation_status >= ASA_OK || !link_up,
            .rts = operation_status == ASA_CONNECTION_ERROR ||
                   operation_status == INTERNAL_SERVER_ERROR || !link_up};
}

DiodePort::DiodePort() : port_(std::make_unique<Port>()) {}

DiodePort::~DiodePort() = default;

void DiodePort::open(const std::string& device) {
    using boost::asio::serial_port_base;
    boost::system::error_code ec;
    auto& serial = port_->serial;
    // Opening again first closes the earlier device, ignoring any close error.
    if (serial.is_open()) serial.close(ec);
    serial.open(device, ec);
    // Each option is tried only while every earlier step succeeded, so ec holds the first failure.
    if (!ec) serial.set_option(serial_port_base::baud_rate(DIODE_BAUDRATE), ec);
    if (!ec) serial.set_option(serial_port_base::character_size(8), ec);
    if (!ec) serial.set_option(serial_port_base::parity(serial_port_base::parity::none), ec);
    if (!ec) serial.set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one), ec);
    if (!ec)
        serial.set_option(serial_port_base::flow_control(serial_port_base::flow_control::none), ec);
    // On failure the port is closed, so a throw never leaves it half configured.
    if (ec) {
        boost::system::error_code ignored;
        serial.close(ignored);
        throw std::runtime_error(fmt::format("could not open port {}: {}", device, ec.message()));
    }
}

bool DiodePort::is_open() const {
    return port_->serial.is_open();
}

void DiodePort::set_lines(IndicatorLines lines) {
    // Stored before the open check and the ioctl calls, so lines() reports the request even when
    // the port is closed or an ioctl throws.
    lines_ = lines;
    if (!is_open()) return;
    const int handle = port_->serial.native_handle();
    const auto apply = [handle](bool asserted, int line) {
        // TIOCMBIS raises and TIOCMBIC lowers the modem bits set in line, and only the one named
        // bit is passed.
        if (::ioctl(handle, asserted ? TIOCMBIS : TIOCMBIC, &line) != 0)
            throw std::system_error(
                errno, std::generic_category(),
                fmt::format("cannot change {} line", line == TIOCM_DTR ? "DTR" : "RTS"));
    };
    apply(lines.dtr, TIOCM_DTR);
    // RTS is changed only after DTR succeeded; a DTR failure leaves RTS as it was.
    apply(lines.rts, TIOCM_RTS);
}

}  // namespace mdserver
