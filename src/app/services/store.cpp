#include "app/services/operation.hpp"

namespace norvu::app::services {

std::span<const OperationRow> store_operations() { return {}; }

}  // namespace norvu::app::services
