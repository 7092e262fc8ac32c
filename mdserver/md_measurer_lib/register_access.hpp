// The two shapes of a register exchange that the command set is made of.
#pragma once

#include <cstdint>

#include "md_measurer_aux.hpp"

namespace md_measurer_lib {

class ASAMeasurer;

enum class Encoding { U32, S32 };

// Sends "S" register with DATA; with accept_test the reply must echo DATA.
void set_register(ASAMeasurer& m, std::uint8_t reg, ByteView data, bool accept_test);
// Encodes value, then as above.
void set_register(ASAMeasurer& m, std::uint8_t reg, Number value, Encoding encoding,
                  bool accept_test);
// Sends "G" register with the filler DATA; returns the reply's DATA.
Bytes get_register(ASAMeasurer& m, std::uint8_t reg);
std::uint32_t get_register_u32(ASAMeasurer& m, std::uint8_t reg);
std::int32_t get_register_s32(ASAMeasurer& m, std::uint8_t reg);

}  // namespace md_measurer_lib
