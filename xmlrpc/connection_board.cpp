#include "connection_board.hpp"

#include <algorithm>

#include "http_session.hpp"

namespace xmlrpc::detail {

namespace {

// Spare answer buffers kept; more would only hold memory that one thread cannot use at once.
constexpr std::size_t SPARE_BUFFERS = 4;

}  // namespace

void ConnectionBoard::leave(Session& session, bool unanswered) {
    std::erase(open_, &session);
    unanswered_end_ = unanswered_end_ || unanswered;
    notify_room();
}

bool ConnectionBoard::close_oldest_idle() {
    Session* oldest = nullptr;
    for (auto* session : open_)
        if (session->idle() && (!oldest || session->idle_since() < oldest->idle_since()))
            oldest = session;
    if (!oldest) return false;
    oldest->close();
    return true;
}

std::shared_ptr<Session> ConnectionBoard::next_due() {
    if (due_.empty()) return nullptr;
    auto session = std::move(due_.front());
    due_.pop_front();
    return session;
}

std::string ConnectionBoard::take_buffer() {
    if (spare_buffers_.empty()) return {};
    auto buffer = std::move(spare_buffers_.back());
    spare_buffers_.pop_back();
    return buffer;
}

void ConnectionBoard::give_buffer(std::string buffer) {
    if (spare_buffers_.size() < SPARE_BUFFERS) spare_buffers_.push_back(std::move(buffer));
}

void ConnectionBoard::close_all() {
    room_callback_ = nullptr;
    due_.clear();
    // Closing a session removes it from the list.
    while (!open_.empty()) open_.back()->close();
}

}  // namespace xmlrpc::detail
