#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace BenchSupport {

// A field of /proc/self/status in KiB ("VmRSS" now, "VmHWM" at its peak); -1
// when the field is missing.
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

} // namespace BenchSupport
