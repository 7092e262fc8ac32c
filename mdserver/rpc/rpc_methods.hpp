// The ten RPC functions that client software calls, and their registration with the
// parameter tables that drive the call check and the protocol printout.
#pragma once

#include "mdserver/common/status_code.hpp"
#include "mdserver/manager/measurer.hpp"
#include "mdserver/rpc/server.hpp"
#include "typegate/value.hpp"

namespace mdserver {

// Rows of the coefficient table that set_coefficients builds.
inline constexpr int NUM_ALL_COMBINATIONS = 380;

// The ten functions, acting on one manager and answering with one status pair.
class RpcMethods {
public:
    RpcMethods(GeneralMeasurer& manager, StatusPair status);

    typegate::Value set_settings(const typegate::List& params) const;
    typegate::Value get_settings(const typegate::List& params) const;
    typegate::Value get_ivc(const typegate::List& params) const;
    typegate::Value trigger_measurement(const typegate::List& params) const;
    typegate::Value get_status_buttons(const typegate::List& params) const;
    typegate::Value get_temp_probes(const typegate::List& params) const;
    typegate::Value calibrate(const typegate::List& params) const;
    typegate::Value get_last_operation_status(const typegate::List& params) const;
    typegate::Value set_coefficients(const typegate::List& params) const;
    typegate::Value get_coefficients(const typegate::List& params) const;

private:
    typegate::Value with_status(typegate::Map answer) const;
    typegate::Value status_only() const;

    GeneralMeasurer& manager_;
    StatusPair status_;
};

// Registers the ten functions in their fixed order, each with its input and output tables.
// The methods act on `manager` and answer with `status`, which the call wrapper writes: the
// process-wide pair (ASA_ERROR_CODE, ASA_MESSAGE) outside tests.
void register_rpc_methods(SecureXmlServer& server, GeneralMeasurer& manager, StatusPair status);

}  // namespace mdserver
