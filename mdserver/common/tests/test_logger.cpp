/*
 * Checks, through the text a LogCapture collects, the line format of the LOG_* macros, that DEBUG
 * records are dropped at the INFO level, and that lines arrive whole while other captures come and
 * go.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>


#include "mdserver/common/logger.hpp"
#include "mdserver/tests/support/log_capture.hpp"

namespace {

void open_the_valve() {
    LOG_WARNING("valve {} opened", 3);
}

}  // namespace

TEST(Log, LineNamesTimeLevelModuleAndFunction) {
    testing_support::LogCapture log;
    open_the_valve();
    LOG_INFO("plain");
    // TestBody is the method gtest makes of a TEST body, so a line logged there names it as its
    // function.
    const std::regex first(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - WARNING - test_logger\.open_the_valve: valve 3 opened\n)"
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - INFO - test_logger\.TestBody: plain\n$)");
    EXPECT_TRUE(std::regex_match(log.text(), first)) << log.text();
}

TEST(Log, RecordsBelowInfoReachNoSink) {
    testing_support::LogCapture log;
    LOG_DEBUG("hidden");
    LOG_ERROR("shown");
    EXPECT_EQ(log.text().find("hidden"), std::string::npos);
    EXPECT_NE(log.text().find(" - ERROR - "), std::string::npos);
}

TEST(Log, SinksComeAndGoWhileOtherThreadsLog) {
    testing_support::LogCapture steady;
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 300; ++i) LOG_INFO("writer {} line {}", t, i);
        });
    for (int i = 0; i < 100; ++i) testing_support::LogCapture passing;
    for (auto& w : writers) w.join();

    std::istringstream lines(steady.text());
    std::string line;
    int count = 0;
    // Lines logged inside the writers' lambda name operator() as their function.
    const std::regex whole(R"(^.* - INFO - test_logger\.operator\(\): writer \d line \d+$)");
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
    }
    // Three writers of 300 lines each: the steady capture must hold all 900.
    EXPECT_EQ(count, 900);
}
