#pragma once

// The kernel's names as the composition root spells them.

#include "core/app.hpp"
#include "core/cell.hpp"

namespace norvu::app {

using core::App;
using core::AppHandle;
using core::Cell;
using core::exit_app;
using core::make_shared_cell;
using core::Service;
using core::SharedCell;

}  // namespace norvu::app
