#include "app/commands/bodies.hpp"

namespace norvu::app::commands::bodies {

void get_app_version(App& app, const json&, const Reply& reply) {
    reply.ok(app.context().product_identity.version.text());
}

}  // namespace norvu::app::commands::bodies
