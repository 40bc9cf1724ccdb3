#pragma once

// The start-up marks the page sends when the program runs for the bench
// (NORVU_BENCH_MARKS): each is written to stderr with the time since the
// process started.

#include <string>
#include <string_view>

namespace norvu::platform::gtk {

// "[bench] mark <name> <ms since process start>" text for stderr.
std::string bench_mark_line(std::string_view name);

}  // namespace norvu::platform::gtk
