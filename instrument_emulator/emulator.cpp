/*
 * Runs the emulator on one service thread that owns the instrument, faults, link, serial session
 * and control server. Public calls reach that thread through on_service_thread, and control-socket
 * lines already run on it. A control line is parsed, logged and dispatched by a visitor to the
 * instrument, the fault settings, or plug and unplug, and the reply text goes back to the caller.
 * Plugging creates a serial session and points the link at its device. Unplugging closes the
 * session and removes the link.
 */
#include "instrument_emulator/emulator.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "instrument_emulator/control_server.hpp"
#include "instrument_emulator/emulator_log.hpp"
#include "instrument_emulator/serial_session.hpp"

namespace instrument_emulator {

namespace {

// Lets std::visit take a set of lambdas, one per command type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

Emulator::Emulator(EmulatorOptions options)
    : options_(std::move(options)),
      work_(io_.get_executor()),
      instrument_(options_.eeprom_path, options_.load, options_.time_scale),
      link_(options_.link_path) {
    // Plugging runs on the constructing thread before the service thread starts, so no other
    // thread touches the state yet.
    plug();
    if (!options_.control_path.empty()) {
        control_server_ = std::make_unique<ControlServer>(
            io_, options_.control_path, [this](const std::string& line) { return execute(line); });
    }
    thread_ = std::thread([this] { io_.run(); });
}

Emulator::~Emulator() {
    // Closing runs on the service thread, which owns the session and server. Only then is the
    // guard released, the context stopped and the thread joined.
    on_service_thread([this] { shut_down(); });
    work_.reset();
    io_.stop();
    thread_.join();
}

void Emulator::shut_down() {
    if (session_) session_->close();
    session_.reset();
    link_.remove();
    if (control_server_) control_server_->close();
}

std::string Emulator::device_path() {
    return on_service_thread([this] { return session_ ? session_->device_path() : std::string{}; });
}

std::string Emulator::control(std::string_view line) {
    return on_service_thread([this, text = std::string(line)] { return execute(text); });
}

std::string Emulator::execute(const std::string& line) {
    try {
        // Parse errors and exceptions thrown while executing, such as unplugging twice, both
        // become an "error: ..." reply.
        const ControlCommand command = parse_control_line(line);
        // Blank lines and comment lines are not logged.
        if (!std::holds_alternative<BlankCommand>(command))
            emulator_log().info("control: {}", line);
        return execute(command);
    } catch (const std::exception& error) {
        emulator_log().info("control: {} -> error: {}", line, error.what());
        return fmt::format("error: {}", error.what());
    }
}

std::string Emulator::execute(const ControlCommand& command) {
    const std::string ok = "ok";
    return std::visit(Overloaded{
                          [&](const PressCommand& c) {
                              instrument_.press(c.probe);
                              return ok;
                          },
                          [&](const TemperatureCommand& c) {
                              instrument_.set_raw_temperature(c.probe, c.raw);
                              return ok;
                          },
                          [&](const LoadCommand& c) {
                              instrument_.set_load(c.load);
                              return ok;
                          },
                          [&](const ReplyFaultCommand& c) {
                              faults_.reply = c.fault;
                              // short_bytes is overwritten only for a short reply, so switching to
                              // silent or wrong-id keeps the last short length.
                              if (c.fault == ReplyFault::short_reply)
                                  faults_.short_bytes = c.short_bytes;
                              return ok;
                          },
                          [&](const RefuseCommand& c) {
                              instrument_.refuse(c.register_number);
                              return ok;
                          },
                          [&](const SlowCommand& c) {
                              faults_.delay = c.delay;
                              return ok;
                          },
                          [&](const NoFaultCommand&) {
                              // Resets every fault field and accepts all registers again.
                              faults_ = Faults{};
                              instrument_.accept_all();
                              return ok;
                          },
                          [&](const TimeScaleCommand& c) {
                              instrument_.set_time_scale(c.scale);
                              return ok;
                          },
                          [&](const UnplugCommand&) {
                              // A second unplug or replug is rejected rather than ignored, so the
                              // reply shows that nothing changed.
                              if (!session_) throw std::invalid_argument("already unplugged");
                              unplug();
                              return ok;
                          },
                          [&](const ReplugCommand&) {
                              if (session_) throw std::invalid_argument("already plugged in");
                              plug();
                              return fmt::format("ok {}", session_->device_path());
                          },
                          [&](const ShowCommand&) {
                              return fmt::format("ok device={} load={} faults={} time_scale={} {}",
                                                 session_ ? session_->device_path() : "unplugged",
                                                 describe_load(instrument_.load()),
                                                 describe_faults(faults_, instrument_.refused()),
                                                 instrument_.time_scale(),
                                                 instrument_.describe(Clock::now()));
                          },
                          [&](const HelpCommand&) { return fmt::format("ok {}", CONTROL_HELP); },
                          [&](const BlankCommand&) { return std::string{}; },
                      },
                      command);
}

void Emulator::plug() {
    session_ = std::make_shared<SerialSession>(io_, instrument_, faults_);
    // The link is moved to the new device before the session starts.
    link_.point_to(session_->device_path());
    session_->start();
    emulator_log().info("instrument plugged in at {}", session_->device_path());
}

void Emulator::unplug() {
    emulator_log().info("instrument unplugged from {}", session_->device_path());
    session_->close();
    session_.reset();
    link_.remove();
}

}  // namespace instrument_emulator
