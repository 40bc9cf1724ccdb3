#include <gtest/gtest.h>

#include "app/menu.hpp"
#include "app/setup.hpp"
#include "fixture.hpp"

using norvu::platform::MenuItem;

namespace {

std::string describe(const norvu::platform::Submenu& submenu) {
    std::string out = submenu.title + ":";
    for (const auto& item : submenu.items) {
        out += item.kind == MenuItem::Kind::separator ? std::string("|") : " " + item.text;
        if (item.kind == MenuItem::Kind::custom) out += "<" + item.id + ">";
    }
    return out;
}

}  // namespace

TEST(SetupStep, SetsTheMenuBarAndShowsTheMainPanel) {
    norvu::test::TestApp t;
    ASSERT_TRUE(norvu::app::setup_app(*t.app));
    auto bar = t.platform->menu_bar();
    ASSERT_TRUE(bar.has_value());
    std::vector<std::string> got;
    for (const auto& submenu : bar->submenus) got.push_back(describe(submenu));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "NV畅格: 关于 NV畅格| 隐藏 NV畅格 隐藏其他应用 全部显示| 退出 NV畅格",
                       "文件: 关闭窗口",
                       "编辑: 撤销 重做| 剪切 复制 粘贴 全选",
                       "显示: 进入全屏",
                       "窗口: 最小化 缩放| 前置全部窗口",
                       "帮助: 访问 NV畅格官网<open-norvu-website>",
                   }));
    ASSERT_TRUE(bar->about.has_value());
    EXPECT_EQ(bar->about->name, "NV畅格");
    EXPECT_EQ(bar->about->short_version, "1.0.4");
    EXPECT_EQ(bar->about->credits, "AI 驱动的 Markdown 文档转换工具\n支持 Word、Excel、PDF、图片等多种格式");
    EXPECT_EQ(bar->about->icon_size, 256u);
    EXPECT_NE(t.platform->window("convert-panel"), nullptr);
    EXPECT_NE(t.app->service("autostart"), nullptr);
}
