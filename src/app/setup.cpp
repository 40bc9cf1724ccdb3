#include "app/setup.hpp"

#include "app/services/autostart_service.hpp"
#include "windows/main_panel.hpp"
#include "app/menu.hpp"
#include "app/updates.hpp"
#include "shortcut/convert.hpp"
#include "clipboard/watcher.hpp"

namespace norvu::app {

using windows::k_convert_panel;
using windows::show_convert_panel;

Result<void> setup_app(App& app) {
    NORVU_TRY(app.platform().set_menu_bar(build_menu_bar(app)));

    // An empty argument list: the login session starts the program as it is.
    app.add_service("autostart", services::init_autostart_plugin(app, {}));

    // The hotkey service ("global-shortcut") with the conversion-hotkey
    // handler, and the clipboard watcher thread, join here.
    app.add_service("global-shortcut", shortcut::build_shortcut_plugin(app));
    clipboard::start_clipboard_watcher(app);

    show_convert_panel(app);

    // The update check at launch, then the six-hourly update thread.
    check_for_update(app);
    start_update_check_loop(app);
    return {};
}

}  // namespace norvu::app
