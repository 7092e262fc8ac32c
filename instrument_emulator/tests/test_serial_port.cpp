// The host's way in: Asio's serial port opens the emulator's device with the line settings of
// the instrument link (921600 8N1, no flow control) and exchanges a frame.
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

#include "emulator_fixture.hpp"

namespace emulator_test {
namespace {

namespace asio = boost::asio;

TEST(SerialPort, OpensTheDeviceWithTheLinkSettingsAndExchangesAFrame) {
    Emulator emulator(quick_options());
    asio::io_context io;
    asio::serial_port port(io, emulator.device_path());
    port.set_option(asio::serial_port_base::baud_rate(921600));
    port.set_option(asio::serial_port_base::character_size(8));
    port.set_option(asio::serial_port_base::parity(asio::serial_port_base::parity::none));
    port.set_option(asio::serial_port_base::stop_bits(asio::serial_port_base::stop_bits::one));
    port.set_option(
        asio::serial_port_base::flow_control(asio::serial_port_base::flow_control::none));

    asio::write(port, asio::buffer(make_frame(SET, 0x11, 1500)));
    Bytes reply(8);
    asio::read(port, asio::buffer(reply));
    EXPECT_EQ(reply, make_frame(SET, 0x11, 1500));
}

}  // namespace
}  // namespace emulator_test
