// Body of the conversion-hotkey command.

#include "app/commands/bodies.hpp"
#include "shortcut/convert.hpp"

namespace norvu::app::commands::bodies {

void apply_convert_shortcuts(App& app, const json& args, const Reply& reply) {
    auto bindings = read_shortcut_bindings(args.at("bindings"));
    if (!bindings) return reply.err(bindings.error());
    auto results = shortcut::apply_convert_shortcuts(app, *bindings);
    if (!results) return reply.err(results.error());
    reply.ok_ordered(*results);
}

}  // namespace norvu::app::commands::bodies
