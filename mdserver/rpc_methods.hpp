// The ten RPC functions that client software calls, and their registration with the
// parameter tables that drive the call check and the protocol printout.
#pragma once

#include "mdserver/server.hpp"
#include "typegate/value.hpp"

namespace mdserver {

// Rows of the coefficient table that set_coefficients builds.
inline constexpr int NUM_ALL_COMBINATIONS = 380;

typegate::Value set_settings(const typegate::List& params);
typegate::Value get_settings(const typegate::List& params);
typegate::Value get_ivc(const typegate::List& params);
typegate::Value trigger_measurement(const typegate::List& params);
typegate::Value get_status_buttons(const typegate::List& params);
typegate::Value get_temp_probes(const typegate::List& params);
typegate::Value calibrate(const typegate::List& params);
typegate::Value get_last_operation_status(const typegate::List& params);
typegate::Value set_coefficients(const typegate::List& params);
typegate::Value get_coefficients(const typegate::List& params);

// Registers the ten functions in their fixed order, each with its input and output tables.
void register_rpc_methods(SecureXmlServer& server);

}  // namespace mdserver
