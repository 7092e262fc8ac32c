// Runs a Python 3 script and returns what it printed: the tests use Python's own
// xmlrpc.client as the independent party. PYTHON3 is set by the build.
#pragma once

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace asa_test {

inline std::string run_python(const std::string& script) {
    char path[] = "/tmp/asa_test_XXXXXX.py";
    const int fd = ::mkstemps(path, 3);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    ::close(fd);
    std::ofstream(path) << script;

    std::string out;
    FILE* pipe = ::popen((std::string(PYTHON3) + " " + path).c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start python");
    char chunk[4096];
    while (const auto n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    const int status = ::pclose(pipe);
    ::unlink(path);
    if (status != 0) throw std::runtime_error("python failed: " + out);
    return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace asa_test
