#include "app/menu.hpp"

#include "platform/process.hpp"

namespace norvu::app {
namespace {

using platform::MenuItem;
using platform::PredefinedItem;

MenuItem predefined(PredefinedItem kind, std::string text) {
    return {MenuItem::Kind::predefined, kind, std::move(text), {}};
}

MenuItem separator() { return {}; }

}  // namespace

platform::AboutMetadata about_metadata(const App& app) {
    const auto& identity = app.context().product_identity;
    platform::AboutMetadata about;
    about.name = identity.name;
    about.version = app.context().app_config.version;
    about.short_version = identity.version.text();
    about.credits = "AI 驱动的 Markdown 文档转换工具\n支持 Word、Excel、PDF、图片等多种格式";
    about.icon_rgba = app.context().about_icon.rgba;
    about.icon_size = app.context().about_icon.width;
    return about;
}

void add_minimize_item(platform::Submenu& submenu) {
    submenu.items.push_back(predefined(PredefinedItem::minimize, "最小化"));
}

void add_zoom_item(platform::Submenu& submenu) { submenu.items.push_back(predefined(PredefinedItem::zoom, "缩放")); }

void add_bring_all_to_front_item(platform::Submenu& submenu) {
    submenu.items.push_back(predefined(PredefinedItem::bring_all_to_front, "前置全部窗口"));
}

void add_open_website_item(platform::Submenu& submenu) {
    submenu.items.push_back({MenuItem::Kind::custom, PredefinedItem::about, "访问 NV畅格官网", k_open_website_id});
}

platform::MenuBar build_menu_bar(const App& app) {
    platform::MenuBar bar;
    bar.about = about_metadata(app);

    platform::Submenu application{"NV畅格", {}};
    application.items = {
        predefined(PredefinedItem::about, "关于 NV畅格"), separator(),
        predefined(PredefinedItem::hide, "隐藏 NV畅格"),  predefined(PredefinedItem::hide_others, "隐藏其他应用"),
        predefined(PredefinedItem::show_all, "全部显示"), separator(),
        predefined(PredefinedItem::quit, "退出 NV畅格"),
    };

    platform::Submenu file{"文件", {predefined(PredefinedItem::close_window, "关闭窗口")}};

    platform::Submenu edit{"编辑", {}};
    edit.items = {
        predefined(PredefinedItem::undo, "撤销"),
        predefined(PredefinedItem::redo, "重做"),
        separator(),
        predefined(PredefinedItem::cut, "剪切"),
        predefined(PredefinedItem::copy, "复制"),
        predefined(PredefinedItem::paste, "粘贴"),
        predefined(PredefinedItem::select_all, "全选"),
    };

    platform::Submenu view{"显示", {predefined(PredefinedItem::fullscreen, "进入全屏")}};

    platform::Submenu window{"窗口", {}};
    add_minimize_item(window);
    add_zoom_item(window);
    window.items.push_back(separator());
    add_bring_all_to_front_item(window);

    platform::Submenu help{"帮助", {}};
    add_open_website_item(help);

    bar.submenus = {application, file, edit, view, window, help};
    return bar;
}

void on_app_menu_event(App& app, const std::string& item_id) {
    if (item_id != k_open_website_id) return;
    // Fire and forget: a browser that cannot be started is not reported.
    (void)platform::spawn_detached(platform::desktop_opener(app.context().hosts.site_origin));
}

}  // namespace norvu::app
