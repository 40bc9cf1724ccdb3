#pragma once

// The one road of a page's request: one table of entries, the 19 commands
// and the service operations alike. An entry names its access rule (checked
// before anything else; a refusal leaves no trace), which also says how its
// arguments are read, and its body.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/names.hpp"
#include "core/reply.hpp"

namespace norvu::app::commands {

using core::command_not_found_text;
using core::invalid_args_text;
using core::Reply;

// One admitted request as its body sees it: the arguments read, `reply`
// answering it once.
struct Call {
    App& app;
    std::string_view key;  // the entry's name
    std::string window_label;
    nlohmann::json args;
    Reply reply;
    std::optional<uint64_t> scope_id;  // the HTTP scope the access table gave, for an operation
    const platform::IpcRequest* request = nullptr;
};

// How one declared argument is read. `check` validates the value (absent or
// null optional values are never checked); a `streamed` one is handed over
// while its bytes still arrive.
struct ArgSpec {
    const char* key;
    bool optional;
    std::function<Result<void>(const nlohmann::json&)> check;
    bool streamed = false;
};

enum class Access {
    // Every page of ours may call it: the application's commands, and a save
    // of a fetched body. The keys in `args` are read before the body, in order.
    any_page,
    // The other service operations: the compiled-in access table decides. The
    // body reads the JSON object itself, through the readers below.
    access_table,
};

using Body = void (*)(Call& call);

struct Entry {
    const char* name;
    Access access;
    std::vector<ArgSpec> args;
    Body body;
};

// Every entry, the commands first in their table order.
const std::vector<Entry>& entry_table();
// The commands alone (the entries named without a service), in table order.
std::vector<Entry> command_table();

// Exact, case-sensitive lookup; nullptr for a name outside the table.
const Entry* find_entry(std::string_view name);
// The same among the commands alone.
const Entry* find_command(std::string_view name);

// Reads the declared arguments of `entry` from the request's JSON object, in
// table order; the first unreadable one gives the invalid-arguments text.
Result<nlohmann::json> read_arguments(const Entry& entry, const std::string& args_json);
// The same with one argument sent as bytes beside the JSON ones; the entry
// sees what the equal JSON array of integers would have given it. The bytes
// may be moved out of `binary`.
Result<nlohmann::json> read_arguments(const Entry& entry, const std::string& args_json,
                                      platform::IpcBinaryArgument& binary);

// Whether a request of `name` takes its byte argument `key` as it arrives
// (a document written to its file piece by piece).
bool streams_bytes(const std::string& name, const std::string& key);

// Entry point of every page request: the entry's access rule, its
// arguments, its body; the command-not-found answer for a name outside.
void route_request(App& app, const platform::IpcRequest& request);

// The readers the bodies of access-table operations use: absent keys and wrong types give
// the same invalid-arguments texts as declared arguments.
std::string invalid_arg(const Call& call, std::string_view key, std::string_view reason);
Result<std::string> string_arg(const Call& call, const char* key);
Result<std::optional<std::string>> optional_string_arg(const Call& call, const char* key);
Result<int64_t> integer_arg(const Call& call, const char* key);
Result<double> number_arg(const Call& call, const char* key);

// The value of an optional boolean: absent or null read as false.
bool optional_flag(const nlohmann::json& args, const char* key);

// The answer for an admitted operation this platform has nothing for.
inline constexpr const char* k_not_supported = "not supported on this platform";

}  // namespace norvu::app::commands
