// What the endpoint's connections share: who is open, who waits for the next request,
// whose request is due, and the answer buffers that pass from one call to the next.
// Threading: every member is used on the endpoint's one thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xmlrpc::detail {

class Session;

class ConnectionBoard {
public:
    explicit ConnectionBoard(std::size_t max_connections) : max_connections_(max_connections) {}

    ConnectionBoard(const ConnectionBoard&) = delete;
    ConnectionBoard& operator=(const ConnectionBoard&) = delete;

    // A session joins when its connection is accepted and leaves when it ends; `unanswered`
    // when the endpoint never answered a request on it (a probe, a failure, a refusal).
    void join(Session& session) { open_.push_back(&session); }
    void leave(Session& session, bool unanswered);
    bool has_room() const { return open_.size() < max_connections_; }

    // A session that waits for a request may be closed to make room for a new connection.
    void became_idle() { notify_room(); }
    // Closes the session that has waited longest for a request; false when none waits.
    bool close_oldest_idle();
    // Called when a session leaves or becomes idle; the listener waits on it when full.
    void on_room(std::function<void()> callback) { room_callback_ = std::move(callback); }

    // Whole requests wait here for their turn, first complete first served.
    void request_complete(std::shared_ptr<Session> session) { due_.push_back(std::move(session)); }
    bool has_due() const { return !due_.empty(); }
    std::shared_ptr<Session> next_due();

    // True once after a connection has ended unanswered since the last look.
    bool take_unanswered_end() { return std::exchange(unanswered_end_, false); }

    // Answer buffers keep their memory from call to call.
    std::string take_buffer();
    void give_buffer(std::string buffer);

    // Ends every connection: the endpoint is closing.
    void close_all();

private:
    void notify_room() {
        if (room_callback_) room_callback_();
    }

    std::size_t max_connections_;
    std::vector<Session*> open_;
    std::deque<std::shared_ptr<Session>> due_;
    std::vector<std::string> spare_buffers_;
    std::function<void()> room_callback_;
    bool unanswered_end_ = false;
};

}  // namespace xmlrpc::detail
