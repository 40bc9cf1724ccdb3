/*
 * Implements the shared test helpers. FileSizeLimit lowers the soft file-size limit and ignores
 * SIGXFSZ, so an oversize write fails with EFBIG instead of killing the process. WaitingResponder
 * passes one answer from any thread to a waiting test through a mutex and a condition variable.
 * TempDir and ScopedEnv undo what they set up when they go out of scope. TestApp builds the
 * application on a headless platform, installs the same routing handlers the program installs, and
 * sends requests through `send_ipc`.
 */
#include "fixture.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "app/commands/dispatcher.hpp"
#include "context/access_table.hpp"
#include "app/window_events.hpp"
#include "windows/main_panel.hpp"
#include "app/menu.hpp"

namespace norvu::test {

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit limit{};
    // If the current limit cannot be read, nothing is changed and `in_force_` stays false.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    old_soft_ = limit.rlim_cur;
    // SIGXFSZ by default ends the process, so it is ignored before the limit is lowered.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit is kept, so the destructor can raise the soft
    // limit back without privilege.
    limit.rlim_cur = bytes;
    in_force_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    if (in_force_ && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = old_soft_;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (old_handler_ != SIG_ERR) std::signal(SIGXFSZ, old_handler_);
}

std::pair<bool, nlohmann::json> WaitingResponder::wait() {
    std::unique_lock<std::mutex> held(mutex_);
    // The predicate covers spurious wakeups and answers that arrived before `wait` was called.
    done_.wait(held, [this] { return answered_; });
    return {ok_, nlohmann::json::parse(text_)};
}

void WaitingResponder::answer(bool ok, const std::string& text) {
    std::lock_guard<std::mutex> held(mutex_);
    ok_ = ok;
    text_ = text;
    // The flag is set under the same lock as the text, so a woken waiter sees both.
    answered_ = true;
    done_.notify_all();
}

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern's buffer is passed.
    path = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TempDir::write(const std::string& name, const std::string& text) const {
    std::ofstream(*this / name, std::ios::binary) << text;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::shared_ptr<app::services::StoreService> TestApp::add_store(const std::string& folder) {
    auto store = std::make_shared<app::services::StoreService>(folder, platform->keychain("test"));
    app->add_service("store", store);
    return store;
}

std::shared_ptr<app::services::HttpService> TestApp::add_http() {
    auto allowed = context::AccessTable::instance().scope_allow(1);
    auto client = platform->http_client({{allowed.begin(), allowed.end()}, ""});
    EXPECT_TRUE(client) << client.error();
    // A failed client fails the test, and no service is added.
    if (!client) return nullptr;
    auto http = std::make_shared<app::services::HttpService>(std::move(*client));
    app->add_service("http", http);
    return http;
}

TestApp::TestApp() {
    auto owned = std::make_unique<platform::headless::HeadlessPlatform>();
    // The pointer is taken before ownership of the platform moves into the App.
    platform = owned.get();
    app = std::make_shared<core::App>(std::move(owned), context::generated_context(nullptr), false);
    app::register_states(*app);

    // The handlers hold a raw pointer, so they are valid only while `app` lives.
    app::App* raw = app.get();
    platform::Handlers handlers;
    handlers.on_menu_event = [raw](const std::string& id) { app::on_app_menu_event(*raw, id); };
    handlers.on_ipc = [raw](platform::IpcRequest request) { app::commands::route_request(*raw, request); };
    handlers.on_window_event = [raw](platform::Window& window, platform::WindowEvent& event) {
        app::on_window_event(*raw, window, event);
    };
    handlers.on_run_event = [raw](const platform::RunEvent& event) { app::on_run_event(*raw, event); };
    platform->install(std::move(handlers));
}

std::shared_ptr<RecordingResponder> TestApp::invoke(const std::string& command, const std::string& args_json,
                                                    const std::string& label) {
    // Returns before the answer may be in. Callers read the responder afterwards.
    auto responder = std::make_shared<RecordingResponder>();
    platform->send_ipc({label, command, args_json, responder});
    return responder;
}

std::pair<bool, nlohmann::json> TestApp::call(const std::string& command, const nlohmann::json& args,
                                              const std::string& label) {
    // Blocks until the command answers, which may happen on another thread.
    auto responder = std::make_shared<WaitingResponder>();
    platform->send_ipc({label, command, args.dump(), responder});
    return responder->wait();
}

}  // namespace norvu::test
