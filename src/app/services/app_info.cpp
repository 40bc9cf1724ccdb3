// Application information for pages.

#include "app/services/operation.hpp"

namespace norvu::app::services {
namespace app_operations {

void name(OperationCall& call) { call.reply.ok(call.app.context().product_identity.name); }
void version(OperationCall& call) { call.reply.ok(call.app.context().product_identity.version.text()); }
void identifier(OperationCall& call) { call.reply.ok(call.app.context().app_config.identifier); }
// Our own platform layer stands where the desktop framework would be.
void framework_version(OperationCall& call) { call.reply.ok(call.app.context().product_identity.version.text()); }
void supports_multiple_windows(OperationCall& call) { call.reply.ok(true); }
}  // namespace app_operations

}  // namespace norvu::app::services
