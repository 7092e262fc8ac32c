// The instrument's end of one plugged-in pseudo-terminal: reads request frames from the
// master, answers them one at a time through the instrument and the active faults.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "instrument_emulator/faults.hpp"
#include "instrument_emulator/frame.hpp"
#include "instrument_emulator/instrument.hpp"
#include "instrument_emulator/pseudo_terminal.hpp"

namespace instrument_emulator {

// Bytes of an unfinished frame are dropped after this pause, so that a request cut short by
// the host does not shift the framing of every later one.
inline constexpr std::chrono::milliseconds FRAME_GAP_TIMEOUT{100};

class SerialSession : public std::enable_shared_from_this<SerialSession> {
public:
    // instrument and faults outlive the session; all calls run on the io_context's thread.
    SerialSession(boost::asio::io_context& io, Instrument& instrument, const Faults& faults);

    void start();
    // Unplug: the master closes, the host's device hangs up, pending requests are lost.
    void close();
    const std::string& device_path() const { return terminal_.device_path(); }

private:
    void read_more();
    void take_bytes(std::size_t count);
    void answer_next();
    void answer(const Frame& request);

    PseudoTerminal terminal_;
    boost::asio::posix::stream_descriptor master_;
    boost::asio::steady_timer gap_timer_;
    boost::asio::steady_timer reply_timer_;
    Instrument& instrument_;
    const Faults& faults_;
    std::array<std::uint8_t, 4096> read_buffer_{};
    Bytes partial_;
    std::deque<Frame> requests_;
    Bytes reply_;
    unsigned gap_generation_ = 0;
    bool answering_ = false;
    bool closed_ = false;
};

}  // namespace instrument_emulator
