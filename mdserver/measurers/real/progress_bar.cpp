#include "progress_bar.hpp"

#include <utility>

namespace mdserver {

ProgressBar::ProgressBar(std::string name, int total, std::ostream& out)
    : name_(std::move(name)), total_(total), out_(out) {}

void ProgressBar::step() {
    ++count_;
    // Flushed so that a watcher of the console sees each row as it is done.
    out_ << name_ << ": " << count_ << '/' << total_ << std::endl;
}

void ProgressBar::finish() {
    count_ = total_;
}

}  // namespace mdserver
