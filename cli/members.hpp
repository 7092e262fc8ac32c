// Struct members typed on the command line as key=value, converted by the method's table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/methods.hpp"
#include "typegate/value.hpp"

namespace asa_cli {

// One value converted to the member's type: "100" is sent as 100.0 to a float member, as
// 100 to an int member; lists are comma-separated. Throws UsageError naming the member.
typegate::Value convert_member(const Member& member, std::string_view text);

// Every argument must be key=value with a key of the method's struct; later keys replace
// earlier ones. Throws UsageError.
typegate::Map parse_members(const Method& method, const std::vector<std::string>& assignments);

// `base` with `changes` laid over it, members in the method's table order. Members of `base`
// outside the table (status_code, status_msg) are left out.
typegate::Map merge_members(const Method& method, const typegate::Map& base,
                            const typegate::Map& changes);

}  // namespace asa_cli
