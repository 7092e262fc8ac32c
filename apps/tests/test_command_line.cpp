/*
 * Checks parse_args and usage_line: the defaults, how often the default address is asked for,
 * values given after "=" or as the next argument, flags, name prefixes and the exact text of each
 * error. parse fixes the default address to 10.0.0.5. error_of turns a thrown CommandLineError
 * into its message and returns "no error" when parsing succeeds.
 */
#include <gtest/gtest.h>

#include "apps/command_line.hpp"

using apps::CommandLineError;
using apps::parse_args;
using apps::ServerOptions;

namespace {

ServerOptions parse(std::vector<std::string> args) {
    return parse_args(args, [] { return std::string("10.0.0.5"); });
}

std::string error_of(std::vector<std::string> args) {
    try {
        parse(std::move(args));
    } catch (const CommandLineError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// asked must be 1 even though -ip is given, because the default is fetched on every parse.
TEST(CommandLine, DefaultsAndTheDefaultAddressOnEveryParse) {
    int asked = 0;
    const auto options = parse_args({"-ip", "127.0.0.3"}, [&] {
        ++asked;
        return std::string("10.0.0.5");
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(options.ip, "127.0.0.3");

    const auto plain = parse({});
    EXPECT_EQ(plain.ip, "10.0.0.5");
    EXPECT_EQ(plain.port, "COM77");
    EXPECT_FALSE(plain.real || plain.virtual_ || plain.help || plain.verbose);
}

// "-ip=" yields an empty address, "-i" and "-p" are unique single-dash prefixes, "--re" and
// "--virt" are unique double-dash ones, and a repeated -port keeps "b".
TEST(CommandLine, ValuesFlagsAndPrefixes) {
    const struct {
        std::vector<std::string> args;
        std::string ip, port;
        bool real, virtual_, help, verbose;
    } cases[] = {
        {{"-ip=", "-port=/dev/ttyUSB0"}, "", "/dev/ttyUSB0", false, false, false, false},
        {{"-i", "1.2.3.4", "-p", "COM3"}, "1.2.3.4", "COM3", false, false, false, false},
        {{"-po", "COM4", "--re", "--virt"}, "10.0.0.5", "COM4", true, true, false, false},
        {{"--he", "--verb", "-port", "a", "-port", "b"}, "10.0.0.5", "b", false, false, true, true},
        {{"--real", "-ip", ""}, "", "COM77", true, false, false, false},
    };
    for (const auto& c : cases) {
        const auto o = parse(c.args);
        EXPECT_EQ(o.ip, c.ip);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.real, c.real);
        EXPECT_EQ(o.virtual_, c.virtual_);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.verbose, c.verbose);
    }
}

// "-h" is unrecognized because "--help" does not start with "-h"; "-p=COM3" fails because only
// double-dash arguments are cut at "=" before prefix matching.
TEST(CommandLine, ErrorsNameTheProblem) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"-x"}, "unrecognized arguments: -x"},
        {{"-h"}, "unrecognized arguments: -h"},
        {{"extra", "--real", "-q"}, "unrecognized arguments: extra -q"},
        {{"-ip"}, "argument -ip: expected one argument"},
        {{"-port", "--real"}, "argument -port: expected one argument"},
        {{"--v"}, "ambiguous option: --v could match --virtual, --verbose"},
        {{"-p=COM3"}, "unrecognized arguments: -p=COM3"},
        {{"--real=yes"}, "argument --real: ignored explicit argument 'yes'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.error);
    // The options follow the order of the spec table, each value option shown with its metavar.
    EXPECT_EQ(apps::usage_line("asaserver"),
              "usage: asaserver [-ip IP] [--virtual] [--real] [--help] [--verbose] [-port PORT]");
}
