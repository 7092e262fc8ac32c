// The operations the measurer manager calls on a measurer, real or virtual; it relies on
// nothing else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mdserver/records/utils.hpp"

namespace mdserver {

inline constexpr const char* REAL_MEASURER = "real";
inline constexpr const char* VIRTUAL_MEASURER = "virtual";

// An IV-curve as handed out: voltage in volts, current in milliamperes, both arrays from
// one and the same measurement.
struct Curve {
    std::vector<double> current;
    std::vector<double> voltage;
};

// Every operation but get_measurement and has_coefficients is called on the manager's worker
// (or under the manager lock from the request thread), one call at a time.
// Device-communication problems must be thrown as RuntimeFailure (measurer_failure.hpp).
class Measurer {
public:
    virtual ~Measurer() = default;

    // Real or virtual; the manager tells them apart for one log line only.
    virtual bool is_real() const = 0;

    // Whether the coefficient table is loaded and non-empty. Called without the manager lock,
    // so it must be safe beside the other operations.
    virtual bool has_coefficients() const = 0;

    // The table, loaded on first use; nullopt when it cannot be loaded.
    virtual std::optional<CoefficientTable> get_coefficients() = 0;
    virtual void set_coefficients(CoefficientTable new_coefficients) = 0;

    // The last measured curve cut to the current number of points. Called from the request
    // thread while a measurement may be under way.
    virtual Curve get_measurement() const = 0;

    virtual Settings get_settings() = 0;
    virtual void set_settings(const Settings& settings) = 0;
    // "Auto": continuous signal generation; any other text: discontinuous.
    virtual void set_measurement_mode(const std::string& mode) = 0;

    // Presses since the previous call.
    virtual Buttons get_status_buttons() = 0;
    virtual Temperature get_temp_probes() = 0;

    // Takes one IV-curve into the measurer's buffer.
    virtual void measure() = 0;
    // Calibration types 0 to 5 (status_code.hpp).
    virtual void calibrate(int calibration_type) = 0;
};

}  // namespace mdserver
