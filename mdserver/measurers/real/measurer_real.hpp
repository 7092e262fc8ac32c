// The measurer that drives the instrument over its serial link: settings translated into
// instrument parameters, measurement with curve processing, calibration and the coefficient
// table mirrored in the instrument's EEPROM.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mdserver/md_measurer_lib/md_measurer_core.hpp"
#include "mdserver/measurers/measurer_interface.hpp"
#include "mdserver/measurers/real/device_settings.hpp"
#include "mdserver/records/utils.hpp"

namespace mdserver {

// Time-outs of the serial connection; tests shorten them.
struct DeviceTimeouts {
    double max_response_time = md_measurer_lib::MAX_RESPONSE_TIME_S;
    double max_byte_delay_time = md_measurer_lib::MAX_BYTE_DELAY_TIME_S;
};

class RealMeasurer final : public Measurer {
public:
    // Bounds of the calibration components loaded from the EEPROM.
    static constexpr std::int64_t CALIBRATION_COMPONENT_MIN = 0;
    static constexpr std::int64_t CALIBRATION_COMPONENT_MAX = 2047;
    static constexpr int SET_SETTINGS_ATTEMPTS = 5;
    static constexpr std::int64_t CURVE_FRAME_SIZE = 64;

    // Opens the connection; a port that does not open is logged and leaves the measurer
    // without a device, its instrument operations failing later (not as RuntimeFailure).
    // Calibration progress lines go to `progress`.
    explicit RealMeasurer(const std::string& port, DeviceTimeouts timeouts = {},
                          std::ostream& progress = std::cout);
    ~RealMeasurer() override;

    bool is_real() const override { return true; }
    bool has_coefficients() const override { return has_coefficients_; }
    // Loads the table on first use. A failure of the instrument's link (RuntimeFailure,
    // PortFailure) is logged and passed on, so that the caller can find the instrument again;
    // any other failure is logged and answers nullopt. Either way the next call tries again.
    std::optional<CoefficientTable> get_coefficients() override;
    void set_coefficients(CoefficientTable new_coefficients) override;

    Curve get_measurement() const override;
    Settings get_settings() override;
    // Up to five attempts of writing and reading back; a RuntimeFailure naming the fields
    // that never matched when all five fail.
    void set_settings(const Settings& settings) override;
    void set_measurement_mode(const std::string& mode) override;

    Buttons get_status_buttons() override;
    Temperature get_temp_probes() override;

    void measure() override;
    void calibrate(int calibration_type) override;

    // The parameters as last read back from the instrument.
    const DeviceSettings& device_settings() const { return device_settings_; }

private:
    md_measurer_lib::ASAMeasurer& device();
    // The table, or nullptr before it is loaded (the lookups handle that as they should).
    const CoefficientTable* loaded_table() const;
    // The table, or a failure when it is not loaded.
    CoefficientTable& table();
    void fill_row_from_eeprom(Coefficients& row);

    // Names of the parameters that do not read back as written; empty when all do.
    std::vector<std::string> _check_settings_writing(const Settings& settings);

    void set_client_n_points(int n_points);
    void store_curve(std::vector<double> voltage, std::vector<double> current);
    std::shared_ptr<const Curve> stored_curve() const;
    void _get_curves();

    void _launch_calibration(const Settings& settings);
    void calibrate_fast_open();
    std::int64_t _calculate_offset_for_zero();
    void _calibrate_full(int calibration_type);
    void _save_coefficient_to_eeprom(const Coefficients& row);
    void _save_coefficients_to_eeprom();

    std::unique_ptr<md_measurer_lib::ASAMeasurer> device_;
    std::string port_;
    std::ostream& progress_;

    // settings_ is the worker's; only n_points is also read by get_measurement on the
    // request thread, so writes of it and the curve go through curve_mutex_.
    Settings settings_;
    DeviceSettings device_settings_;
    std::optional<CoefficientTable> coefficients_;
    std::atomic<bool> has_coefficients_{false};

    mutable std::mutex curve_mutex_;
    mutable std::shared_ptr<const Curve> curve_;

    Temperature temperature_;
    std::optional<std::pair<double, double>> gray_temperature_calibration_;  // factor, offset
};

}  // namespace mdserver
