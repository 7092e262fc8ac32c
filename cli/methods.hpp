// The ten XML-RPC functions of the server as the client sees them: names, struct members
// with their types, and the meaning of the status codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace asa_cli {

// How a member typed as key=value is sent: the server rejects an int where it expects a
// float, so the type comes from this table, never from the look of the value.
enum class MemberType { integer, floating, text, float_list, int_list };

struct Member {
    std::string_view name;
    MemberType type;
    std::string_view about;
};

struct Method {
    std::string_view name;
    std::string_view about;
    // Members of the one struct the function takes; functions without input take nothing.
    std::vector<Member> members;
    bool takes_struct() const { return !members.empty(); }
    const Member* find_member(std::string_view member) const;
};

// The ten functions in the server's registration order.
const std::vector<Method>& methods();
const Method* find_method(std::string_view name);

// Status codes as the server answers them in status_code and operation_status.
inline constexpr int ASA_OK = 0;
inline constexpr int ASA_IN_PROGRESS = 1;

// "ASA_OK", "ASA_VALUE_ERROR", ...; "unknown" for a code the server does not define.
std::string_view status_name(int code);
// What the code means to a client, one short sentence.
std::string_view status_meaning(int code);

std::string_view type_label(MemberType type);

// The port of the XML-RPC server, fixed on every instrument.
inline constexpr unsigned short SERVER_PORT = 8888;

}  // namespace asa_cli
