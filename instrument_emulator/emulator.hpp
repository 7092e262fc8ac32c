// The instrument emulator as a library: an instrument on a pseudo-terminal with its own
// service thread. Every member may be called from any thread.
//
//   Emulator emu(EmulatorOptions{});
//   open(emu.device_path(), ...);      // the host's serial device
//   emu.control("press gray");         // "ok", "ok ..." or "error: ..."
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "instrument_emulator/control_command.hpp"
#include "instrument_emulator/device_link.hpp"
#include "instrument_emulator/faults.hpp"
#include "instrument_emulator/instrument.hpp"
#include "instrument_emulator/load_model.hpp"

namespace instrument_emulator {

class ControlServer;
class SerialSession;

struct EmulatorOptions {
    std::string link_path;     // keep a symbolic link here to the device; empty: none
    std::string control_path;  // serve the control protocol on a Unix socket here; empty: none
    std::string eeprom_path;   // keep the EEPROM in this file; empty: in memory only
    // Emulated time over the instrument's own: 1 takes as long as the instrument, 0.01 a
    // hundredth of it, 0 no time at all (timing.hpp).
    double time_scale = 1.0;
    Load load;
};

class Emulator {
public:
    // Opens the pseudo-terminal, the EEPROM file, the link and the control socket, then starts
    // serving. Throws std::system_error or std::runtime_error when one of them fails.
    explicit Emulator(EmulatorOptions options);
    // Stops serving, closes the device and removes the link and the control socket.
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // The slave device the host opens; empty while unplugged.
    std::string device_path();
    // Runs one line of the control protocol and returns its reply line ("" for a blank line).
    std::string control(std::string_view line);

private:
    std::string execute(const std::string& line);
    std::string execute(const ControlCommand& command);
    void plug();
    void unplug();
    void shut_down();

    // Runs f on the service thread, which owns all state, and waits for its result.
    template <class F>
    auto on_service_thread(F f) -> decltype(f()) {
        if (io_.get_executor().running_in_this_thread()) return f();
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        boost::asio::post(io_, std::move(task));
        return result.get();
    }

    EmulatorOptions options_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    Instrument instrument_;
    Faults faults_;
    DeviceLink link_;
    std::shared_ptr<SerialSession> session_;
    std::unique_ptr<ControlServer> control_server_;
    std::thread thread_;
};

}  // namespace instrument_emulator
