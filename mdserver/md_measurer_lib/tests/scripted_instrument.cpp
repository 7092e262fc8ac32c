/*
 * Implements the scripted test instrument on top of a pseudo-terminal peer that calls answer for
 * each request frame. Tests queue reply DATAs with script, read back the requests with sent, and
 * reset both with clear. The mutex guards the reply queue and the silent flag, which the test side
 * and answer share.
 */
#include "scripted_instrument.hpp"

#include "mdserver/md_measurer_lib/md_measurer_aux.hpp"

namespace md_measurer_lib::testing {

ScriptedInstrument::ScriptedInstrument()
    : peer_([this](const Frame& r, PtyPeer& p) { answer(r, p); }) {}

void ScriptedInstrument::script(std::initializer_list<std::string> replies) {
    std::lock_guard lock(mutex_);
    for (const auto& r : replies) replies_.push_back(hex(r));
}

std::vector<std::string> ScriptedInstrument::sent() const {
    std::vector<std::string> frames;
    for (const auto& f : peer_.requests()) frames.push_back(to_dotted_hex(f));
    return frames;
}

void ScriptedInstrument::clear() {
    std::lock_guard lock(mutex_);
    replies_.clear();
    peer_.clear_requests();
}

void ScriptedInstrument::fall_silent() {
    std::lock_guard lock(mutex_);
    silent_ = true;
}

void ScriptedInstrument::answer(const Frame& request, PtyPeer& peer) {
    // Bytes 2 to 5 of a request are its DATA; with an empty script, this copy is echoed back.
    Frame data(request.begin() + 2, request.begin() + 6);
    {
        std::lock_guard lock(mutex_);
        // A silent instrument writes nothing, so the requester gets no reply at all.
        if (silent_) return;
        if (!replies_.empty()) {
            data = replies_.front();
            replies_.pop_front();
        }
    }
    Frame reply = reply_to(request, data);
    // 0x41 is the readout command, whose reply carries points after the frame itself.
    if (request[0] == 0x41) {
        // The request's DATA high half is the frame number, and the reply's low half is the byte
        // count: 01.00 is 256 bytes, that is, 64 points of 4 bytes.
        const int frame = request[2] << 8 | request[3];
        const int bytes = data[2] << 8 | data[3];  // as announced by the reply
        for (int i = 0; i < bytes / 4; ++i) {
            const auto x = static_cast<std::uint16_t>(voltage_code(frame, i));
            const auto y = static_cast<std::uint16_t>(current_code(frame, i));
            for (const auto v : {x, y}) {
                // Each code goes out as 16 bits, high byte first, voltage before current, so a
                // current code of -5 is sent as FF FB.
                reply.push_back(static_cast<std::uint8_t>(v >> 8));
                reply.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    peer.write(reply);
}

}  // namespace md_measurer_lib::testing
