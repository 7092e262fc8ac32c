// The command line of asaserver-gui.
#include <gtest/gtest.h>

#include "gui/command_line.hpp"

namespace {

// Each case pairs the arguments with the expected web_port. With no -p the port is 8080. The -5
// case shows that no range check is made, so a negative number passes as a port. The last case
// shows that a repeated option keeps the value given last.
TEST(GuiCommandLine, TakesTheWebPortWithoutARange) {
    struct Case {
        std::vector<std::string> args;
        int port;
    };
    const Case cases[] = {
        {{}, 8080},
        {{"-p", "9000"}, 9000},
        {{"-p9000"}, 9000},
        {{"-p=9000"}, 9000},
        {{"-p", "80"}, 80},
        {{"-p", "-5"}, -5},
        {{"-p", "1", "-p", "2"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(gui::parse_gui_args(c.args).web_port, c.port);
    }
}

// Every case must throw gui::CommandLineError with exactly the message listed. -h and --help are
// refused rather than printing help. A value that starts with '-', such as "-x", counts as a
// missing argument. A number too large for int is refused as an invalid int, the same as text.
TEST(GuiCommandLine, RefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"-p", "x"}, "argument -p: invalid int value: 'x'"},
        {{"-p", "90.5"}, "argument -p: invalid int value: '90.5'"},
        {{"-p", "99999999999"}, "argument -p: invalid int value: '99999999999'"},
        {{"-p"}, "argument -p: expected one argument"},
        {{"-p", "-x"}, "argument -p: expected one argument"},
        {{"--help"}, "unrecognized arguments: --help"},
        {{"-h"}, "unrecognized arguments: -h"},
        {{"9000", "extra"}, "unrecognized arguments: 9000 extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            gui::parse_gui_args(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const gui::CommandLineError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
