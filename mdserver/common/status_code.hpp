// Status codes of RPC answers and of the last queued operation; calibration types; the
// status pair of the RPC call being answered.
#pragma once

#include <string>

namespace mdserver {

enum StatusCode : int {
    ASA_OK = 0,
    ASA_IN_PROGRESS = 1,
    INTERNAL_SERVER_ERROR = -2,
    ASA_VALUE_ERROR = -3,
    ASA_TYPE_ERROR = -4,
    ASA_FORMAT_ERROR = -5,
    ASA_CONNECTION_ERROR = -6,
};

enum CalibrationType : int {
    FAST_CLOSE_CALIBRATE = 0,
    FAST_OPEN_CALIBRATE = 1,
    FAST_CLOSE_CALIBRATE_AND_SAVE = 2,
    FAST_OPEN_CALIBRATE_AND_SAVE = 3,
    FULL_CLOSE_CALIBRATE = 4,
    FULL_OPEN_CALIBRATE = 5,
};

// The status pair, process-wide: it outlives every server and survives restarts. Written
// and read only on the request thread, within one call, so it needs no lock.
// ASA_ERROR_CODE: status of the call being answered, reset to ASA_OK as each wrapped call starts.
inline int ASA_ERROR_CODE = ASA_OK;
// ASA_MESSAGE: text of the last failure recorded by the call wrapper; never reset.
inline std::string ASA_MESSAGE = "OK";

// The status pair as the RPC methods see it: references to where the call wrapper writes.
struct StatusPair {
    int& code;
    std::string& message;
};

// The process-wide pair.
inline StatusPair process_status_pair() {
    return {ASA_ERROR_CODE, ASA_MESSAGE};
}

}  // namespace mdserver
