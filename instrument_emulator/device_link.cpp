/*
 * Keeps a symbolic link at a fixed path pointing to the current device. target_ records where this
 * object last pointed the link. remove therefore deletes only a link that still points there, and
 * does nothing before any point_to or after a remove.
 */
#include "instrument_emulator/device_link.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "instrument_emulator/emulator_log.hpp"

namespace instrument_emulator {

namespace fs = std::filesystem;

DeviceLink::DeviceLink(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    const auto status = fs::symlink_status(path_);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        throw std::runtime_error("link path " + path_ + " exists and is not a symbolic link");
    }
}

DeviceLink::~DeviceLink() {
    remove();
}

void DeviceLink::point_to(const std::string& target) {
    if (path_.empty()) return;
    // A new link beside the old one, renamed over it: the path never dangles in between.
    const std::string temporary = path_ + ".new";
    // Clears a temporary left from an earlier run, since create_symlink fails if the name already
    // exists.
    fs::remove(temporary);
    fs::create_symlink(target, temporary);
    fs::rename(temporary, path_);
    target_ = target;
}

void DeviceLink::remove() {
    if (path_.empty() || target_.empty()) return;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path_, error)) &&
        fs::read_symlink(path_, error) == target_) {
        fs::remove(path_, error);
    }
    if (error) emulator_log().warn("cannot remove link {}: {}", path_, error.message());
    target_.clear();
}

}  // namespace instrument_emulator
