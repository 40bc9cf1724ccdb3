/*
 * Checks the access table that decides which dotted service operations a page may call. It covers
 * the table's size and contents, the numbered HTTP scopes and their allowed URL patterns, and how
 * resolve admits a caller by exact window label and local origin. It also covers the glob matcher
 * and the same checks seen end to end through a test app's dispatcher. The table is read through
 * instance(), so each table test sees the same data, while each dispatcher test builds its own
 * TestApp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context/access_table.hpp"
#include "fixture.hpp"

using norvu::context::AccessTable;
using norvu::context::Caller;

namespace {

// The seven window labels that every granted entry carries, in the order the table stores them; a
// label outside this list, such as "settings", is refused.
const char* const k_labels[] = {"account", "convert-panel", "float-notify", "login", "main", "purchase", "templates"};

// Builds a caller from the local app origin with an empty second field, the form resolve admits
// when the label is listed.
Caller local(const char* label) { return Caller{label, "", "app://localhost"}; }

norvu::platform::WindowSettings labelled(const char* label) {
    norvu::platform::WindowSettings settings;
    settings.label = label;
    return settings;
}

}  // namespace

TEST(AccessTable, HoldsTheGrantedOperationsAndRefusesTheRest) {
    const auto& table = AccessTable::instance();
    // The table grants 128 keys and refuses 71; the per-service counts checked below add up to the
    // same 128 (8+3+4+5+5+22+8+1+1+14+12+4+4+37).
    EXPECT_EQ(table.entries().size(), 128u);
    EXPECT_EQ(table.refused_operations().size(), 71u);
    std::set<std::string_view> granted;
    for (const auto& entry : table.entries()) {
        granted.insert(entry.key);
        // Every entry must name all seven labels in the order of k_labels, which std::equal checks
        // position by position; no entry uses webview patterns, and every entry is limited to the
        // local origin.
        ASSERT_EQ(entry.window_patterns.size(), 7u) << entry.key;
        EXPECT_TRUE(std::equal(entry.window_patterns.begin(), entry.window_patterns.end(), std::begin(k_labels)));
        EXPECT_TRUE(entry.webview_patterns.empty());
        EXPECT_TRUE(entry.local_only);
        // Only the five "http." operations carry a scope id; an HTTP key without one, or any other
        // key with one, fails here.
        EXPECT_EQ(entry.scope_id.has_value(), entry.key.starts_with("http.")) << entry.key;
    }
    // No key may be both granted and listed as refused.
    for (auto key : table.refused_operations()) EXPECT_FALSE(granted.count(key)) << key;
    // Per-service counts of the granted set.
    std::map<std::string, int> per_service;
    // The service is the text before the first dot, so "window.set_title" counts under "window".
    for (auto key : granted) ++per_service[std::string(key.substr(0, key.find('.')))];
    EXPECT_EQ(per_service, (std::map<std::string, int>{{"app", 8},
                                                       {"autostart", 3},
                                                       {"event", 4},
                                                       {"http", 5},
                                                       {"image", 5},
                                                       {"menu", 22},
                                                       {"path", 8},
                                                       {"resources", 1},
                                                       {"shell", 1},
                                                       {"store", 14},
                                                       {"tray", 12},
                                                       {"updater", 4},
                                                       {"webview", 4},
                                                       {"window", 37}}));
}

TEST(AccessTable, HttpScopesAreNumberedAndShareTheThreeHosts) {
    const auto& table = AccessTable::instance();
    struct Case {
        const char* key;
        uint64_t id;
    };
    // Scope ids run from 1 to 5 in this order of HTTP operations, and all five scopes share the
    // same three allowed patterns.
    for (Case c : {Case{"http.fetch", 1}, Case{"http.fetch_cancel", 2}, Case{"http.fetch_send", 3},
                   Case{"http.fetch_read_body", 4}, Case{"http.fetch_cancel_body", 5}}) {
        auto* entry = table.find(c.key);
        ASSERT_NE(entry, nullptr) << c.key;
        EXPECT_EQ(entry->scope_id, c.id) << c.key;
        auto allow = table.scope_allow(c.id);
        ASSERT_EQ(allow.size(), 3u);
        for (auto pattern : allow) {
            EXPECT_TRUE(pattern.starts_with("https://")) << pattern;
            EXPECT_TRUE(pattern.ends_with("/*")) << pattern;
        }
    }
    // An id past the last scope gives an empty list, not an error.
    EXPECT_TRUE(table.scope_allow(6).empty());
}

TEST(AccessTable, ResolvesByLabelAndOrigin) {
    const auto& table = AccessTable::instance();
    struct Case {
        const char* key;
        Caller caller;
        bool admitted;
    };
    // Labels are compared exactly and case-sensitively, and a "*" in the caller's label is plain
    // text, not a glob. The origin must equal the local app origin, so an https site, a host that
    // merely begins with "localhost" and an empty origin are all refused. Keys missing from the
    // table, or listed as refused, are refused the same way.
    for (const Case& c : {
             Case{"store.get", local("convert-panel"), true},
             Case{"store.get", local("float-notify"), true},
             Case{"store.get", local("templates"), true},
             Case{"store.get", local("settings"), false},
             Case{"store.get", local(""), false},
             Case{"store.get", local("convert-panel*"), false},
             Case{"store.get", local("Convert-Panel"), false},
             Case{"store.get", Caller{"convert-panel", "", "https://www.norvu.cn"}, false},
             Case{"store.get", Caller{"convert-panel", "", "app://localhost.evil"}, false},
             Case{"store.get", Caller{"convert-panel", "", ""}, false},
             Case{"store.nothing", local("convert-panel"), false},
             Case{"window.set_focus", local("convert-panel"), false},
             Case{"window.set_always_on_top", local("convert-panel"), false},
             Case{"window.set_title", local("convert-panel"), false},
             Case{"shell.execute", local("convert-panel"), false},
             Case{"global_shortcut.register", local("convert-panel"), false},
             Case{"window.start_dragging", local("convert-panel"), true},
             Case{"window.set_position", local("float-notify"), true},
             Case{"window.scale_factor", local("float-notify"), true},
         }) {
        auto resolved = table.resolve(c.key, c.caller);
        EXPECT_EQ(resolved.has_value(), c.admitted) << c.key << " from " << c.caller.window_label;
        if (!resolved) {
            // Every refusal carries this one message, whether the label, the origin or the key
            // failed.
            EXPECT_EQ(resolved.error(), std::string("Command ") + c.key + " not allowed by ACL");
        }
    }
}

TEST(AccessTable, GlobPatterns) {
    using norvu::context::glob_matches;
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // "*" matches any run of characters, including none, "?" matches exactly one, and the pattern
    // must cover the whole text. "a*b*c" matches "abxbyc" with the first "*" empty and the second
    // taking "xby"; "abxbyd" has no final "c", so it fails.
    for (Case c : {Case{"main", "main", true}, Case{"main", "mains", false}, Case{"*", "", true},
                   Case{"win-*", "win-1", true}, Case{"win-?", "win-12", false}, Case{"*-panel", "convert-panel", true},
                   Case{"a*b*c", "abxbyc", true}, Case{"a*b*c", "abxbyd", false}}) {
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

// Through the dispatcher, as a page calls.
TEST(AccessCheck, GuardsEveryServiceOperationButNotCommands) {
    norvu::test::TestApp t;
    (void)t.platform->create_window(labelled("convert-panel"));
    struct Case {
        const char* command;
        const char* label;
        bool ok;
        const char* answer;
    };
    // For dotted names the access check answers first: "window.set_focus" is refused by the ACL
    // although the window exists, while "tray.new" passes the ACL and is then refused by the
    // platform. Names without a dot, like "get_app_version", answer any label, and an unknown name
    // gets its own not-found text. Every invoke must answer exactly once.
    for (const Case& c : {
             Case{"window.set_focus", "convert-panel", false, "\"Command window.set_focus not allowed by ACL\""},
             Case{"store.nothing", "convert-panel", false, "\"Command store.nothing not allowed by ACL\""},
             Case{"event.emit", "intruder", false, "\"Command event.emit not allowed by ACL\""},
             Case{"app.version", "convert-panel", true, "\"1.0.4\""},
             Case{"app.version", "intruder", false, "\"Command app.version not allowed by ACL\""},
             Case{"tray.new", "convert-panel", false, "\"not supported on this platform\""},
             Case{"get_app_version", "intruder", true, "\"1.0.4\""},
             Case{"no_such_command", "convert-panel", false, "\"command no_such_command not found\""},
         }) {
        auto answer = t.invoke(c.command, "{}", c.label);
        EXPECT_EQ(answer->answers, 1) << c.command;
        EXPECT_EQ(answer->ok, c.ok) << c.command;
        EXPECT_EQ(answer->json, c.answer) << c.command;
    }
}

TEST(AccessCheck, APageOfAnotherOriginReachesNothing) {
    norvu::test::TestApp t;
    (void)t.platform->create_window(labelled("convert-panel"));
    auto responder = std::make_shared<norvu::test::RecordingResponder>();
    norvu::platform::IpcRequest request{"convert-panel", "event.emit", R"({"event":"auth-changed","payload":1})",
                                        responder};
    // The label is listed but the origin is a remote https site, so the emit is refused and the
    // window records no event.
    request.origin = "https://www.norvu.cn";
    t.platform->send_ipc(request);
    EXPECT_FALSE(responder->ok);
    EXPECT_EQ(responder->json, "\"Command event.emit not allowed by ACL\"");
    EXPECT_TRUE(t.platform->window("convert-panel")->state().events.empty());
}
