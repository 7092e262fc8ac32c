// A console progress counter for long calibration runs.
#pragma once

#include <iostream>
#include <string>

namespace mdserver {

// Counts towards a total; each step prints "name: count/total" on its own line.
class ProgressBar {
public:
    ProgressBar(std::string name, int total, std::ostream& out = std::cout);
    void step();
    // Sets the count to the total without printing.
    void finish();
    int count() const { return count_; }

private:
    std::string name_;
    int count_ = 0;
    int total_;
    std::ostream& out_;
};

}  // namespace mdserver
