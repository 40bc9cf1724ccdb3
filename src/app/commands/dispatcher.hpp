#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/names.hpp"
#include "core/reply.hpp"

namespace norvu::app::commands {

using core::command_not_found_text;
using core::invalid_args_text;
using core::Reply;

// How an argument is read before a body runs. `check` validates the value
// (absent or null optional values are never checked).
struct ArgSpec {
    const char* key;
    bool optional;
    std::function<Result<void>(const nlohmann::json&)> check;
};

// A body finds its arguments validated in `args` (optional ones absent or null
// when none was given).
using Body = std::function<void(App& app, const nlohmann::json& args, const Reply& reply)>;
// The same for a body that needs the request itself: the calling window, a
// byte argument still arriving.
using RequestBody =
    std::function<void(App& app, const platform::IpcRequest& request, const nlohmann::json& args, const Reply& reply)>;

struct CommandSpec {
    const char* name;
    std::vector<ArgSpec> args;
    Body body;  // empty (and no request_body): not built into this program; answered as unknown
    RequestBody request_body = nullptr;
};

// The 19 commands pages may invoke, in table order.
const std::vector<CommandSpec>& command_table();

// Exact, case-sensitive lookup; nullptr for a name outside the table.
const CommandSpec* find_command(std::string_view name);

// Reads the arguments of `spec` from the request's JSON object, in table
// order; the first unreadable one gives the invalid-arguments text.
Result<nlohmann::json> read_arguments(const CommandSpec& spec, const std::string& args_json);
// The same with one argument sent as bytes beside the JSON ones; the command
// sees what the equal JSON array of integers would have given it. The bytes
// may be moved out of `binary`.
Result<nlohmann::json> read_arguments(const CommandSpec& spec, const std::string& args_json,
                                      platform::IpcBinaryArgument& binary);

// Whether a request of `command` takes its byte argument `name` as it
// arrives (a document written to its file piece by piece).
bool streams_bytes(const std::string& command, const std::string& name);

// True when the name is one of the commands (with a body); the request is
// then answered, by the body or with the invalid-arguments error.
bool handle_invoke(App& app, const platform::IpcRequest& request);

// Entry point of every page request: commands, then service operations, then
// the command-not-found answer.
void route_request(App& app, const platform::IpcRequest& request);

// The value of an optional boolean: absent or null read as false.
bool optional_flag(const nlohmann::json& args, const char* key);

}  // namespace norvu::app::commands
