// A stand-in for the instrument: IV-curves of a resistor or a capacitor in series with the
// limiting resistor of the chosen mode, with noise, in half-precision values.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "mdserver/measurers/measurer_interface.hpp"

namespace mdserver {

class VirtualMeasurer final : public Measurer {
public:
    static constexpr double PHASE = 0;  // start phase of the probe signal, rad

    // Uniform random numbers in [0, 1) for the noise.
    using UniformSource = std::function<double()>;

    // Without a source the noise comes from a generator seeded from the system.
    explicit VirtualMeasurer(UniformSource uniform = {});

    bool is_real() const override { return false; }
    bool has_coefficients() const override;
    std::optional<CoefficientTable> get_coefficients() override;
    void set_coefficients(CoefficientTable new_coefficients) override;

    Curve get_measurement() const override;
    Settings get_settings() override;
    void set_settings(const Settings& settings) override;
    void set_measurement_mode(const std::string& mode) override;

    Buttons get_status_buttons() override;
    Temperature get_temp_probes() override;

    // Fails with std::invalid_argument for a frequency outside the points-per-period table and
    // std::out_of_range for more than MAX_NUMBER_POINTS points; the stored curve then stays.
    void measure() override;
    // Waits one second, then measures; the type is not looked at.
    void calibrate(int calibration_type) override;

    // Points per probe period the instrument delivers at a frequency; 0 outside the table.
    static int points_per_period(double frequency);

private:
    struct StoredCurve {
        std::vector<_Float16> current = std::vector<_Float16>(MAX_NUMBER_POINTS);
        std::vector<_Float16> voltage = std::vector<_Float16>(MAX_NUMBER_POINTS);
    };

    // Settings and the curve are read by get_measurement on the request thread.
    mutable std::mutex mutex_;
    Settings settings_;
    std::shared_ptr<const StoredCurve> curve_ = std::make_shared<const StoredCurve>();

    CoefficientTable coefficients_;
    std::atomic<bool> has_coefficients_{false};
    UniformSource uniform_;
};

}  // namespace mdserver
