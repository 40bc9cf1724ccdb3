#include "app/services/shell.hpp"

#include "platform/process.hpp"
#include "app/services/operation.hpp"

namespace norvu::app::services {
namespace {

bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

namespace shell_operations {

// shell.open {path, with?}: opens an address in its default application.
void open(OperationCall& call) {
    auto target = string_arg(call, "path");
    if (!target) return call.reply.err(target.error());
    auto with = optional_string_arg(call, "with");
    if (!with) return call.reply.err(with.error());
    if (with->has_value()) return call.reply.err("opening with a chosen program is not supported on this platform");
    if (!shell_open_allowed(*target)) return call.reply.err("shell open not allowed for: " + *target);
    if (auto started = platform::spawn_detached(platform::desktop_opener(*target)); !started)
        return call.reply.err(started.error());
    call.reply.ok(nullptr);
}
}  // namespace shell_operations

bool shell_open_allowed(std::string_view target) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (target.substr(0, prefix.size()) != prefix) continue;
        size_t at = prefix.size();
        // \w+ may stop after its first character, so ".+" needs just one
        // more character, and "." takes anything but a line feed.
        return at + 1 < target.size() && is_word(target[at]) && target[at + 1] != '\n';
    }
    return false;
}

}  // namespace norvu::app::services
