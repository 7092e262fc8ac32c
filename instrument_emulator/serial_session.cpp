/*
 * Runs one emulated instrument port on an asio io_context. A read loop on the pseudo-terminal
 * master appends incoming bytes to a partial buffer, cuts them into whole frames queued as
 * requests, and drops a leftover fragment if no byte follows within the gap timeout. Requests are
 * answered strictly one at a time: answer_next takes the front request, optionally waits the fault
 * delay, asks the instrument for a reply, shapes it through the active faults and writes it. The
 * completion then clears answering_ and takes the next request. Every callback holds a shared_ptr
 * to the session and returns at once after close has set closed_.
 */
#include "instrument_emulator/serial_session.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "instrument_emulator/emulator_log.hpp"

namespace instrument_emulator {

namespace asio = boost::asio;

SerialSession::SerialSession(asio::io_context& io, Instrument& instrument, const Faults& faults)
    : master_(io, terminal_.release_master()),
      gap_timer_(io),
      reply_timer_(io),
      instrument_(instrument),
      faults_(faults) {}

void SerialSession::start() {
    read_more();
}

void SerialSession::close() {
    // Set first, so handlers that complete with an error after the cancels and closes below do
    // nothing.
    closed_ = true;
    gap_timer_.cancel();
    reply_timer_.cancel();
    boost::system::error_code ignored;
    master_.close(ignored);
    terminal_.close();
}

void SerialSession::read_more() {
    master_.async_read_some(
        asio::buffer(read_buffer_),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
            // Checked before the error, so a read aborted by close is not logged as a failure.
            if (self->closed_) return;
            if (error) {
                emulator_log().error("reading {} failed: {}", self->device_path(), error.message());
                return;
            }
            self->take_bytes(n);
            self->read_more();
        });
}

void SerialSession::take_bytes(std::size_t count) {
    partial_.insert(partial_.end(), read_buffer_.begin(), read_buffer_.begin() + count);
    // Rounds down to whole frames. Example: with 8-byte frames and 19 buffered bytes, whole is 16,
    // two requests are queued and 3 bytes stay in partial_.
    const std::size_t whole = partial_.size() / FRAME_SIZE * FRAME_SIZE;
    for (std::size_t at = 0; at < whole; at += FRAME_SIZE) {
        Frame frame;
        std::copy_n(partial_.begin() + at, FRAME_SIZE, frame.begin());
        requests_.push_back(frame);
    }
    partial_.erase(partial_.begin(), partial_.begin() + whole);

    // Every arrival restarts the gap; the generation tells a stale expiry from the current one.
    const unsigned generation = ++gap_generation_;
    // Cancelling makes the pending wait complete with an error; the generation check also covers
    // an expiry that was already queued before the cancel.
    gap_timer_.cancel();
    if (!partial_.empty()) {
        gap_timer_.expires_after(FRAME_GAP_TIMEOUT);
        gap_timer_.async_wait([self = shared_from_this(),
                               generation](boost::system::error_code error) {
            if (error || self->closed_ || generation != self->gap_generation_) return;
            emulator_log().debug("dropped {} bytes of an unfinished frame", self->partial_.size());
            self->partial_.clear();
        });
    }
    answer_next();
}

void SerialSession::answer_next() {
    // answering_ stays true while a reply is delayed or being written, so replies never interleave
    // on the master.
    if (answering_ || closed_ || requests_.empty()) return;
    answering_ = true;
    const Frame request = requests_.front();
    requests_.pop_front();
    if (faults_.delay.count() == 0) {
        answer(request);
        return;
    }
    reply_timer_.expires_after(faults_.delay);
    reply_timer_.async_wait([self = shared_from_this(), request](boost::system::error_code error) {
        if (error || self->closed_) return;
        self->answer(request);
    });
}

void SerialSession::answer(const Frame& request) {
    // Both paths below end through this, so the next request is taken only after this one's reply
    // is fully written or skipped.
    const auto finished = [self = shared_from_this()] {
        self->answering_ = false;
        self->answer_next();
    };
    std::optional<Bytes> reply = instrument_.handle(request, Clock::now());
    if (!reply) {
        emulator_log().info("no answer to the unknown or ill-formed frame {}",
                            dotted_hex(request.data(), request.size()));
    }
    // An empty reply_ means nothing is written for this request.
    reply_ = reply ? shape_reply(faults_, std::move(*reply)) : Bytes{};
    emulator_log().debug("request {} reply {}", dotted_hex(request.data(), request.size()),
                         reply_.empty()
                             ? "none"
                             : dotted_hex(reply_.data(), std::min<std::size_t>(reply_.size(), 64)));
    if (reply_.empty()) {
        // Posting instead of calling finished directly keeps a run of unanswered requests from
        // recursing through answer_next on one stack.
        asio::post(master_.get_executor(), finished);
        return;
    }
    // reply_ is a member so the buffer outlives the asynchronous write; the next answer starts
    // only from finished, so it is not overwritten mid-write.
    asio::async_write(
        master_, asio::buffer(reply_),
        [self = shared_from_this(), finished](boost::system::error_code error, std::size_t) {
            // After close, answering_ stays true, so no further request is answered.
            if (self->closed_) return;
            if (error) {
                emulator_log().error("writing {} failed: {}", self->device_path(), error.message());
            }
            finished();
        });
}

}  // namespace instrument_emulator
