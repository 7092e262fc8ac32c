/*
 * Holds the EEPROM words in memory and mirrors them to an optional file of big-endian 16-bit
 * words. The constructor starts from factory content and then loads the file, or fills a new or
 * empty one. write and clear update memory first, then store the touched words at their byte
 * offsets.
 */
#include "instrument_emulator/eeprom.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "instrument_emulator/emulator_log.hpp"
#include "instrument_emulator/factory_eeprom.hpp"

namespace instrument_emulator {
namespace {

// Two bytes per word, so 131072 bytes.
constexpr std::size_t FILE_SIZE = Eeprom::WORD_COUNT * 2;

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Eeprom::Eeprom(std::string file_path)
    : file_path_(std::move(file_path)), words_(factory_eeprom(WORD_COUNT)) {
    if (file_path_.empty()) return;
    fd_ = ::open(file_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw_errno("cannot open EEPROM file " + file_path_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        ::close(fd_);
        throw_errno("cannot read EEPROM file " + file_path_);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // A new or empty file is filled with the factory content already in words_.
    if (size == 0) {
        store(0, WORD_COUNT);
        return;
    }
    std::vector<std::uint8_t> bytes(FILE_SIZE);
    // The size check runs first, so pread is only tried on a file of the right size. A short read
    // is reported with the same message.
    if (size != FILE_SIZE ||
        ::pread(fd_, bytes.data(), FILE_SIZE, 0) != static_cast<ssize_t>(FILE_SIZE)) {
        ::close(fd_);
        throw std::runtime_error(fmt::format("EEPROM file {} must hold {} bytes, it holds {}",
                                             file_path_, FILE_SIZE, size));
    }
    for (std::size_t i = 0; i < WORD_COUNT; ++i) {
        // High byte first: bytes 0x12 0x34 give word 0x1234.
        words_[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
}

Eeprom::~Eeprom() {
    if (fd_ >= 0) ::close(fd_);
}

// address is 16 bits, so it always indexes one of the 65536 words.
void Eeprom::write(std::uint16_t address, std::uint16_t value) {
    words_[address] = value;
    store(address, 1);
}

void Eeprom::clear() {
    words_.assign(WORD_COUNT, ERASED_WORD);
    store(0, WORD_COUNT);
}

// Write-through, so the file holds every accepted write even if the emulator is killed.
void Eeprom::store(std::size_t first, std::size_t count) {
    if (fd_ < 0) return;
    std::vector<std::uint8_t> bytes(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words_[first + i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words_[first + i]);
    }
    // The offset is twice the first word index, so word 3 starts at byte 6.
    const auto written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(2 * first));
    if (written != static_cast<ssize_t>(bytes.size())) {
        // The instrument keeps the word in memory; only the file is behind.
        emulator_log().error("EEPROM file {}: write failed: {}", file_path_,
                             std::error_code(errno, std::generic_category()).message());
    }
}

}  // namespace instrument_emulator
