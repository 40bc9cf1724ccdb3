#pragma once

// An in-memory platform for unit tests: windows, monitors, clipboard, menus
// and dialogs are plain objects a test can inspect and steer. The thread that
// creates it is the main thread; queued tasks run in `run()` or `drain()`.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_autostart.hpp"
#include "platform/headless/headless_files.hpp"
#include "platform/headless/headless_hotkeys.hpp"
#include "platform/headless/headless_keychain.hpp"
#include "platform/headless/headless_tray.hpp"
#include "platform/platform.hpp"

namespace norvu::platform::headless {

class HeadlessPlatform;

struct EmittedEvent {
    std::string event;
    std::string payload_json;
};

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(HeadlessPlatform& platform, WindowSettings settings);

    const std::string& label() const override { return settings_.label; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> set_focus_for_launch(const std::string& startup_id) override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> toggle_maximize() override;
    Result<void> toggle_fullscreen() override;
    Result<void> request_close() override;
    Result<void> destroy() override;
    Result<PhysicalPosition> outer_position() override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<PhysicalSize> inner_size() override;
    Result<PhysicalSize> outer_size() override;
    Result<void> set_size(LogicalSize size) override;
    Result<double> scale_factor() override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<void> edit(EditAction action) override;
    Result<void> emit(const std::string& event, std::string payload_json) override;

    // Inspection and steering for tests.
    struct State {
        bool visible = true;
        bool focused = false;
        // The startup id the latest focus came with; empty for a plain focus.
        std::string focus_startup_id;
        bool minimized = false;
        bool maximized = false;
        bool fullscreen = false;
        bool always_on_top = false;
        bool destroyed = false;
        PhysicalPosition position;
        LogicalSize size;
        std::vector<EmittedEvent> events;
        std::vector<EditAction> edits;
    };
    State state();
    const WindowSettings& settings() const { return settings_; }
    // The next call of `operation` ("show", "hide", "set_focus" (either
    // kind), "is_minimized", "unminimize"...) fails with `error`; cleared by "".
    void fail_next(const std::string& operation, const std::string& error);

private:
    friend class HeadlessPlatform;
    Result<void> check(const std::string& operation);
    HeadlessPlatform& platform_;
    WindowSettings settings_;
    std::mutex mutex_;
    State state_;
    std::map<std::string, std::string> failures_;
};

class HeadlessPlatform final : public Platform {
public:
    HeadlessPlatform();

    int run(Handlers handlers) override;
    bool request_exit(int code) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
    void post_to_main(std::function<void()> task) override;
    void set_asset_handler(AssetHandler handler) override;
    Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings) override;
    std::shared_ptr<Window> get_window(const std::string& label) override;
    std::vector<std::shared_ptr<Window>> windows() override;
    Result<void> set_menu_bar(const MenuBar& menu) override;
    void show_alert(const Alert& alert) override;
    std::vector<Monitor> monitors() override;
    Result<PhysicalPosition> cursor_position() override;
    Result<std::optional<std::string>> read_clipboard_text() override;
    Result<std::unique_ptr<ClipboardConnection>> open_clipboard() override;
    FolderPicker* folder_picker() override { return &folder_picker_; }
    FileManager* file_manager() override { return &file_manager_; }
    Hotkeys* hotkeys() override { return &hotkeys_; }
    Trays* trays() override { return &trays_; }
    // One in-memory keychain for every service name.
    std::shared_ptr<Keychain> keychain(const std::string& service) override;
    Result<std::shared_ptr<HttpClient>> http_client(const HttpClientOptions& options) override;
    // One flag for every program: start at login kept in memory.
    std::shared_ptr<Autostart> autostart(const AutostartOptions& options) override;
    // The user's XDG one, as on the desktop: its rules are tested through here.
    Result<std::string> download_folder() override;
    HeadlessKeychain& memory_keychain() { return *keychain_; }
    HeadlessAutostart& memory_autostart() { return *autostart_; }

    HeadlessFolderPicker& headless_folder_picker() { return folder_picker_; }
    HeadlessFileManager& headless_file_manager() { return file_manager_; }
    HeadlessHotkeys& headless_hotkeys() { return hotkeys_; }
    HeadlessTrays& headless_trays() { return trays_; }

    // Runs queued main-thread tasks until none is left.
    void drain();
    // Handlers as `run` would install them, without a loop (for tests that
    // drive the main thread themselves).
    void install(Handlers handlers);
    const Handlers& handlers() const { return handlers_; }

    std::shared_ptr<HeadlessWindow> window(const std::string& label);
    std::optional<MenuBar> menu_bar();
    std::vector<Alert> alerts();
    std::optional<int> exit_code();
    AssetHandler asset_handler();
    // The page of `label` sends a command request.
    void send_ipc(IpcRequest request);
    // A window's close button.
    void press_close(const std::string& label);
    // The user drags a window to `position`: it lands there, and the window
    // event handler hears of the move.
    void drag_window(const std::string& label, PhysicalPosition position);

    void set_monitors(std::vector<Monitor> monitors);
    void set_cursor(PhysicalPosition position);
    void set_clipboard(std::optional<std::string> text);
    // Opening a clipboard connection fails with `error` until cleared by "".
    void fail_clipboard_open(const std::string& error);
    // Every clipboard read fails with `error` until cleared by "".
    void fail_clipboard_reads(const std::string& error);
    // How often the clipboard has been read.
    int clipboard_reads();
    // Connections opened from now on hear of every set_clipboard, as an X
    // clipboard's owner changes are heard, and read only after one.
    void hear_clipboard_changes();
    // How often such a connection was asked for the text, answered from
    // memory or not.
    int clipboard_asks();
    void count_clipboard_ask();
    void fail_next_create(const std::string& error);
    // Pretend the loop is not running: exit requests cannot be delivered.
    void set_loop_running(bool running);

private:
    friend class HeadlessWindow;
    void window_destroyed(const std::string& label);
    void deliver_window_event(HeadlessWindow& window, WindowEvent& event);

    std::thread::id main_thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    Handlers handlers_;
    AssetHandler asset_handler_;
    std::vector<std::shared_ptr<HeadlessWindow>> windows_;
    std::optional<MenuBar> menu_bar_;
    std::vector<Alert> alerts_;
    std::vector<Monitor> monitors_;
    PhysicalPosition cursor_;
    std::optional<std::string> clipboard_;
    std::string clipboard_open_failure_;
    std::string clipboard_read_failure_;
    int clipboard_reads_ = 0;
    int clipboard_asks_ = 0;
    bool hear_clipboard_changes_ = false;
    std::vector<std::weak_ptr<ClipboardNotices>> clipboard_listeners_;
    std::string create_failure_;
    std::optional<int> exit_code_;
    bool loop_running_ = true;
    HeadlessFolderPicker folder_picker_;
    HeadlessFileManager file_manager_;
    HeadlessHotkeys hotkeys_;
    HeadlessTrays trays_;
    std::shared_ptr<HeadlessKeychain> keychain_ = std::make_shared<HeadlessKeychain>();
    std::shared_ptr<HeadlessAutostart> autostart_ = std::make_shared<HeadlessAutostart>();
};

}  // namespace norvu::platform::headless
