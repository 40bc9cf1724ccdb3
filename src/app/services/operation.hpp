#pragma once

// The service operations, each a body of the request road's table
// (app/commands/dispatcher.hpp), grouped by the service that owns them.

#include "app/commands/dispatcher.hpp"

namespace norvu::app::services {

using OperationCall = commands::Call;
using commands::integer_arg;
using commands::invalid_arg;
using commands::k_not_supported;
using commands::number_arg;
using commands::optional_string_arg;
using commands::string_arg;

namespace app_operations {
void name(OperationCall& call);
void version(OperationCall& call);
void identifier(OperationCall& call);
void framework_version(OperationCall& call);
void supports_multiple_windows(OperationCall& call);
}  // namespace app_operations

namespace event_operations {
void emit(OperationCall& call);
void emit_to(OperationCall& call);
void listen(OperationCall& call);
}  // namespace event_operations

namespace http_operations {
void fetch(OperationCall& call);
void send(OperationCall& call);
void read_body(OperationCall& call);
void cancel(OperationCall& call);
void cancel_body(OperationCall& call);
// The save of a fetched body the page names instead of sending its bytes
// ({"fetchedBody": rid}): the body goes from here to the file.
void save_fetched_body(App& app, const std::string& window_label, uint64_t rid, const nlohmann::json& args,
                       const commands::Reply& reply);
}  // namespace http_operations

namespace path_operations {
void resolve_directory(OperationCall& call);
void resolve(OperationCall& call);
void normalize(OperationCall& call);
void join(OperationCall& call);
void dirname(OperationCall& call);
void extname(OperationCall& call);
void basename(OperationCall& call);
void is_absolute(OperationCall& call);
}  // namespace path_operations

namespace shell_operations {
void open(OperationCall& call);
}  // namespace shell_operations

namespace store_operations {
void load(OperationCall& call);
void get_store(OperationCall& call);
void set(OperationCall& call);
void get(OperationCall& call);
void has(OperationCall& call);
void remove(OperationCall& call);
void clear(OperationCall& call);
void keys(OperationCall& call);
void values(OperationCall& call);
void entries(OperationCall& call);
void length(OperationCall& call);
void reload(OperationCall& call);
void save(OperationCall& call);
}  // namespace store_operations

namespace window_operations {
void list(OperationCall& call);
void scale_factor(OperationCall& call);
void outer_position(OperationCall& call);
void inner_size(OperationCall& call);
void outer_size(OperationCall& call);
void is_minimized(OperationCall& call);
void is_visible(OperationCall& call);
void current_monitor(OperationCall& call);
void primary_monitor(OperationCall& call);
void available_monitors(OperationCall& call);
void monitor_from_point(OperationCall& call);
void cursor_position(OperationCall& call);
void toggle_maximize(OperationCall& call);
void close(OperationCall& call);
void create(OperationCall& call);
void hide(OperationCall& call);
void minimize(OperationCall& call);
void set_position(OperationCall& call);
void set_size(OperationCall& call);
void show(OperationCall& call);
void start_dragging(OperationCall& call);
}  // namespace window_operations

}  // namespace norvu::app::services
