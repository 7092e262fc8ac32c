// Failures of asa-cli and the exit status each one ends the program with.
#pragma once

#include <stdexcept>

namespace asa_cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_SERVER_FAILURE =
    1;                                // the server refused or failed, or work did not end in time
inline constexpr int EXIT_USAGE = 2;  // the command line cannot be carried out
inline constexpr int EXIT_NO_ANSWER =
    3;  // the server did not answer: unreachable, refused, deadline

// A command line that cannot be understood; what() says what is wrong.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The server answered, but with a failure (a status code, a failed operation, a fault), or
// the operation did not end in time; what() is the message for the user.
class ServerFailure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace asa_cli
