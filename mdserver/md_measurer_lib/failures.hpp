// The five kinds of failure the protocol library reports.
//
// All derive from Failure, and the five kinds are siblings: catching RuntimeFailure catches
// device-communication failures only, never a timeout, a port or an argument failure. The
// server's worker relies on that to tell a connection error from every other failure.
#pragma once

#include <stdexcept>
#include <string>

#include <boost/system/error_code.hpp>

namespace md_measurer_lib {

// Any failure of the library; catch this to catch them all.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Device communication: no reply, short reply, missing or short payload, wrong reply ID,
// a value the instrument did not accept, a readout echo that differs.
class RuntimeFailure : public Failure {
public:
    using Failure::Failure;
};

// A frame field of the wrong size, an argument out of range, a calibration value that does
// not fit its EEPROM field, a mode ID the mode table lacks.
class ArgumentFailure : public Failure {
public:
    using Failure::Failure;
};

// No measurement mode for the given frequency, voltage and current.
class LookupFailure : public Failure {
public:
    using Failure::Failure;
};

// The measurement did not become ready in time.
class TimeoutFailure : public Failure {
public:
    using Failure::Failure;
};

// What the serial-port layer reports: the port cannot be opened, a write times out, an
// input or output error, a device that went away.
class PortFailure : public Failure {
public:
    PortFailure(const std::string& what, boost::system::error_code code = {})
        : Failure(code ? what + ": " + code.message() : what), code_(code) {}
    boost::system::error_code code() const { return code_; }

private:
    boost::system::error_code code_;
};

}  // namespace md_measurer_lib
