// The instrument's EEPROM: 65536 words of 16 bits, one per word address the EEPROM commands
// can name, optionally kept in a file that every write goes through to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace instrument_emulator {

class Eeprom {
public:
    static constexpr std::size_t WORD_COUNT = 65536;

    // Without a file the EEPROM starts with factory content and lives in memory. With one, an
    // existing file of WORD_COUNT big-endian words is loaded, and a missing or empty file is
    // created with factory content. A file of any other size is refused (std::runtime_error).
    explicit Eeprom(std::string file_path = {});
    ~Eeprom();
    Eeprom(const Eeprom&) = delete;
    Eeprom& operator=(const Eeprom&) = delete;

    std::uint16_t read(std::uint16_t address) const { return words_[address]; }
    void write(std::uint16_t address, std::uint16_t value);
    // Every word erased (0xFFFF).
    void clear();

private:
    void store(std::size_t first, std::size_t count);

    std::string file_path_;
    std::vector<std::uint16_t> words_;
    int fd_ = -1;
};

}  // namespace instrument_emulator
