#include <gtest/gtest.h>

#include <stdexcept>

#include "app/pending_update.hpp"
#include "clipboard/states.hpp"
#include "core/settings.hpp"
#include "fixture.hpp"
#include "shortcut/state.hpp"

using namespace norvu;

TEST(ManagedStates, StartValues) {
    test::TestApp t;
    EXPECT_FALSE(t.app->state<clipboard::ClipboardState>().cell->lock()->has_value());
    EXPECT_EQ(*t.app->state<core::AppSettingsState>().cell->lock(), (core::AppSettings{true, true, true}));
    EXPECT_EQ(*t.app->state<clipboard::ShareHostsState>().cell->lock(), context::default_share_hosts());
    EXPECT_TRUE(t.app->state<shortcut::ConvertShortcutState>().cell->lock()->empty());
    EXPECT_FALSE(t.app->state<app::PendingUpdate>().cell.lock()->has_value());
}

TEST(ManagedStates, CopiedHandlesShareOneValue) {
    test::TestApp t;
    auto held_by_watcher = t.app->state<core::AppSettingsState>().cell;
    t.app->state<core::AppSettingsState>().cell->lock()->float_notify = false;
    EXPECT_FALSE(held_by_watcher->lock()->float_notify);
}

TEST(Cell, AnExceptionWhileHeldPoisonsButStillGrantsAccess) {
    core::Cell<int> cell(1);
    EXPECT_THROW(
        {
            auto guard = cell.lock();
            *guard = 2;
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);
    auto guard = cell.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, 2);
}

TEST(DefaultShareHosts, SixteenBareLowerCaseHosts) {
    auto hosts = context::default_share_hosts();
    ASSERT_EQ(hosts.size(), 16u);
    for (const auto& host : hosts) {
        EXPECT_GE(host.size(), 10u) << host;
        EXPECT_LE(host.size(), 19u) << host;
        for (char c : host)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') << host;
    }
}
