#include "platform/gtk/bridge/bench_marks.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace norvu::platform::gtk {
namespace {

// Milliseconds since boot at which this process started, from /proc; the
// kernel counts in clock ticks, precise enough for start-up figures.
std::optional<double> process_start_boot_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 22 (starttime); fields after the command name start at 3.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return std::nullopt;
    }
    long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return std::nullopt;
    return std::stod(field) * 1000.0 / static_cast<double>(ticks_per_second);
}

}  // namespace

std::string bench_mark_line(std::string_view name) {
    static const std::optional<double> start = process_start_boot_ms();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    double elapsed = start ? now_ms - *start : 0.0;
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", elapsed);
    std::string line = "[bench] mark ";
    line.append(name);
    line.push_back(' ');
    line.append(figure);
    return line;
}

}  // namespace norvu::platform::gtk
