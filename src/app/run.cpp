#include "app/run.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "app/commands/dispatcher.hpp"
#include "app/commands/saving.hpp"
#include "app/window_events.hpp"
#include "windows/main_panel.hpp"
#include "app/menu.hpp"
#include "app/pending_update.hpp"
#include "app/setup.hpp"
#include "app/updates.hpp"
#include "app/services/http_service.hpp"
#include "app/services/store.hpp"
#include "assets/provider.hpp"
#include "assets/table.hpp"
#include "clipboard/states.hpp"
#include "core/settings.hpp"
#include "context/build_settings.hpp"
#include "platform/new_file.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "shortcut/state.hpp"

namespace norvu::app {

namespace {

constexpr size_t k_config_stack = 8 * 1024 * 1024;
// Long enough for the main panel's first load to be over.
constexpr auto k_start_up_settles = std::chrono::seconds(3);

// Services whose operations later work fills in; they exist from the start
// so that the order of registration is the one pages and tests rely on.
class PlaceholderService : public Service {};

// The claim on the one running instance, held until the process ends.
class SingleInstanceService : public Service {
public:
    explicit SingleInstanceService(std::unique_ptr<platform::SingleInstance> instance)
        : instance_(std::move(instance)) {}
    platform::SingleInstance& instance() { return *instance_; }

private:
    std::unique_ptr<platform::SingleInstance> instance_;
};

struct ContextJob {
    std::unique_ptr<assets::AssetProvider> assets;
    std::optional<context::Context> result;
};

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// Built on a thread of its own with a large stack; the main thread waits.
context::Context generate_context_on_big_stack(std::unique_ptr<assets::AssetProvider> assets) {
    ContextJob job{std::move(assets), std::nullopt};
    auto ran = platform::run_on_large_stack(k_config_stack, "gen-context", [&job] {
        try {
            job.result = context::generated_context(std::move(job.assets));
        } catch (...) {
            job.result.reset();
        }
    });
    if (!ran) fatal("unable to create thread with 8MiB stack: " + ran.error());
    if (!job.result) fatal("the generated configuration failed during its creation");
    return std::move(*job.result);
}

}  // namespace

void register_states(App& app) {
    app.manage(
        clipboard::ClipboardState{core::make_shared_cell<std::optional<clipboard::ClipboardPayload>>(std::nullopt)});
    app.manage(core::AppSettingsState{core::make_shared_cell(core::AppSettings{})});
    app.manage(clipboard::ShareHostsState{core::make_shared_cell(app.context().hosts.default_share_hosts)});
    app.manage(shortcut::ConvertShortcutState{core::make_shared_cell(std::map<std::string, std::string>{})});
    app.emplace_state<PendingUpdate>();
}

int run(RunOptions options) {
    auto context = generate_context_on_big_stack(assets::make_table_provider(assets::embedded_assets()));
    bool automation = context::build::k_automation && options.automation;

    // A second launch hands over before anything of the desktop is touched.
    auto claim = platform::claim_single_instance(context.app_config.identifier, options.args, options.cwd,
                                                 platform::launch_startup_id());
    if (!claim) fatal("error while building application: " + claim.error());
    if (!claim->primary) return 0;
    auto instance = std::make_shared<SingleInstanceService>(std::move(claim->instance));

    platform::PlatformOptions platform_options;
    platform_options.automation = automation;
    platform_options.application_name = context.product_identity.name;
    platform_options.application_version = context.product_identity.version.text();
    platform_options.bundle_identifier = context.app_config.identifier;
    auto platform = options.make_platform(platform_options);
    if (!platform) fatal("error while building application: " + platform.error());

    auto app = std::make_shared<App>(std::move(*platform), std::move(context), automation);
    register_states(*app);

    app->add_service("single-instance", instance);
    app->add_service("store", services::make_store_service(app->platform(), app->context().app_config.identifier));
    app->add_service("http", services::make_http_service(app->platform(), app->context().app_config.identifier));
    app->add_service("shell", std::make_shared<PlaceholderService>());
    app->add_service("updater", make_updater_service(*app));

    App* raw = app.get();
    platform::Handlers handlers;
    handlers.on_menu_event = [raw](const std::string& id) { on_app_menu_event(*raw, id); };
    handlers.on_setup = [raw] { return setup_app(*raw); };
    handlers.on_ipc = [raw](platform::IpcRequest request) { commands::route_request(*raw, request); };
    handlers.streams_bytes = commands::streams_bytes;
    handlers.on_window_event = [raw](platform::Window& window, platform::WindowEvent& event) {
        on_window_event(*raw, window, event);
    };
    handlers.on_run_event = [raw](const platform::RunEvent& event) { on_run_event(*raw, event); };

    app->platform().set_asset_handler([raw](const std::string& path) {
        auto answer = assets::answer_scheme_request(*raw->context().assets, path);
        return platform::AssetResponse{std::move(answer.mime_type), std::move(answer.body), answer.status};
    });

    if (auto listening = instance->instance().listen(
            [raw](std::vector<std::string> args, std::string cwd, std::string startup_id) {
                on_second_instance(*raw, args, cwd, startup_id);
            });
        !listening)
        fatal("error while building application: " + listening.error());

    // Saves a kill ended in an earlier run may have left hidden files where
    // the file system had no unnamed ones: in the folders they noted, and in
    // the Downloads folder. Looked at off the main thread (a folder may be
    // on a slow volume).
    std::vector<std::string> downloads;
    if (auto folder = app->platform().download_folder()) downloads.push_back(*folder);
    std::thread tidy([record = commands::unfinished_saves_record(app->context().app_config.identifier), downloads] {
        platform::clean_recorded_folders(record, downloads);
    });
    platform::name_thread(tidy, "tidy-saves");
    tidy.detach();

    // What start-up allocated once (the configuration's build on its own
    // thread, the first page's assets and answers) is freed by then, but the
    // allocator keeps the pages; they go back to the system once.
    std::thread release([] {
        std::this_thread::sleep_for(k_start_up_settles);
        platform::release_free_heap();
    });
    platform::name_thread(release, "release");
    release.detach();

    int code = app->platform().run(std::move(handlers));
    // Pending saves are written and page requests cancelled before the
    // process ends or is replaced.
    app->stop_services();
    // The application lasts until the process ends (main ends it at once):
    // an update check still under way holds a handle, and the last one must
    // not fall on its thread, where the windows' objects would be freed.
    static AppHandle kept_to_the_end;
    kept_to_the_end = app;
    // An installed update: the new program takes over this process.
    if (auto target = take_restart_target()) {
        std::fflush(stderr);
        fatal("[updater] 重启失败: " + platform::replace_process(*target, options.args));
    }
    return code;
}

}  // namespace norvu::app
