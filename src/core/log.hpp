#pragma once

#include <cstdio>
#include <string>

namespace norvu::core {

// One diagnostic line on standard error, written in one piece so that lines
// of two threads never interleave.
inline void log_line(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace norvu::core
