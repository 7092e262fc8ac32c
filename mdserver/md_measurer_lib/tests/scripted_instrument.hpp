// An instrument for command tests: it answers each request with the next scripted DATA, or
// by echoing the request's DATA when the script is empty; readout requests get their echo
// followed by a payload of points (voltage code 1000 * frame + i, current code -i).
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "mdserver/tests/support/pty_peer.hpp"

namespace md_measurer_lib::testing {

class ScriptedInstrument {
public:
    ScriptedInstrument();

    const std::string& device() const { return peer_.device(); }
    // Reply DATAs for the next requests, as hex text.
    void script(std::initializer_list<std::string> replies);
    // Sent frames since the last clear, as dotted hex text.
    std::vector<std::string> sent() const;
    void clear();
    // Stop answering altogether.
    void fall_silent();

    static int voltage_code(int frame, int i) { return 1000 * frame + i; }
    static int current_code(int /*frame*/, int i) { return -i; }

private:
    void answer(const Frame& request, PtyPeer& peer);

    std::mutex mutex_;
    std::deque<Frame> replies_;
    bool silent_ = false;
    PtyPeer peer_;
};

}  // namespace md_measurer_lib::testing
