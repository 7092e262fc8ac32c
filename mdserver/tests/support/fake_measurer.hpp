// A scripted measurer: records every call, answers what the test set, and runs a test action
// (which may throw or block) on chosen operations.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mdserver/measurers/measurer_interface.hpp"

namespace testing_support {

class FakeMeasurer final : public mdserver::Measurer {
public:
    explicit FakeMeasurer(bool real = false) : real_(real) {}

    // Runs `action` whenever the operation is called (the name without arguments).
    void on(const std::string& operation, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_[operation] = std::move(action);
    }
    // Runs `observer` with every call as it is recorded, before the call's own action.
    void observe(std::function<void(const std::string& call)> observer) {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }
    void set_temperature(const mdserver::Temperature& temperature) {
        std::lock_guard lock(mutex_);
        temperature_ = temperature;
    }
    // Reported by the next get_status_buttons only.
    void press(const mdserver::Buttons& buttons) {
        std::lock_guard lock(mutex_);
        pressed_ = buttons;
    }
    void set_table_loaded(bool loaded) {
        std::lock_guard lock(mutex_);
        table_loaded_ = loaded;
    }

    // Calls so far, with arguments: "measure", "calibrate 3", "set_measurement_mode Auto", ...
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int count(const std::string& call) const {
        const auto all = calls();
        return static_cast<int>(std::count(all.begin(), all.end(), call));
    }
    mdserver::Settings last_settings() const {
        std::lock_guard lock(mutex_);
        return settings_;
    }
    mdserver::CoefficientTable last_table() const {
        std::lock_guard lock(mutex_);
        return table_;
    }

    bool is_real() const override { return real_; }
    bool has_coefficients() const override {
        std::lock_guard lock(mutex_);
        return table_loaded_;
    }
    // Only a load is a call (recorded, with its action); reading a loaded table touches no
    // instrument and is not recorded, as has_coefficients is not.
    std::optional<mdserver::CoefficientTable> get_coefficients() override {
        if (!has_coefficients()) call("get_coefficients");
        std::lock_guard lock(mutex_);
        table_loaded_ = true;
        return table_;
    }
    void set_coefficients(mdserver::CoefficientTable table) override {
        call("set_coefficients", std::to_string(table.size()));
        std::lock_guard lock(mutex_);
        table_ = std::move(table);
    }
    mdserver::Curve get_measurement() const override { return {{1.0, 2.0}, {3.0, 4.0}}; }
    mdserver::Settings get_settings() override {
        call("get_settings");
        std::lock_guard lock(mutex_);
        return settings_;
    }
    void set_settings(const mdserver::Settings& settings) override {
        call("set_settings", std::to_string(settings.n_points));
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }
    void set_measurement_mode(const std::string& mode) override {
        call("set_measurement_mode", mode);
    }
    mdserver::Buttons get_status_buttons() override {
        call("get_status_buttons");
        std::lock_guard lock(mutex_);
        return std::exchange(pressed_, mdserver::Buttons{});
    }
    mdserver::Temperature get_temp_probes() override {
        call("get_temp_probes");
        std::lock_guard lock(mutex_);
        return temperature_;
    }
    void measure() override { call("measure"); }
    void calibrate(int calibration_type) override {
        call("calibrate", std::to_string(calibration_type));
    }

private:
    void call(const std::string& operation, const std::string& argument = {}) {
        std::function<void()> action;
        std::function<void(const std::string&)> observer;
        std::string text = argument.empty() ? operation : operation + " " + argument;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(text);
            if (const auto it = actions_.find(operation); it != actions_.end()) action = it->second;
            observer = observer_;
        }
        if (observer) observer(text);
        if (action) action();
    }

    const bool real_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, std::function<void()>> actions_;
    std::function<void(const std::string&)> observer_;
    mdserver::Settings settings_;
    mdserver::CoefficientTable table_ = mdserver::initialize_coefficients();
    mdserver::Temperature temperature_{40, 41, false, false};
    mdserver::Buttons pressed_;
    bool table_loaded_ = true;
};

}  // namespace testing_support
