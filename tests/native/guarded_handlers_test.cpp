/*
 * Checks that guard_handlers wraps a Handlers set so that no exception escapes its callbacks. A
 * throwing IPC handler becomes exactly one rejection whose JSON text names the command and the
 * exception's message. A throwing set-up becomes a failed Result prefixed "set-up failed: ", and a
 * throwing run-event handler is swallowed while staying usable. A handler that was never set stays
 * unset, and call_guarded gives the same protection to a one-off callback.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fixture.hpp"
#include "platform/headless/headless_platform.hpp"

namespace {

using norvu::platform::guard_handlers;
using norvu::platform::Handlers;
using norvu::platform::IpcRequest;

// One parameter row: name labels the generated test through case_name, raise throws the exception
// under test, and expected is the exact string the rejection's JSON must parse to.
struct ThrowCase {
    const char* name;
    void (*raise)();
    const char* expected;
};

class GuardedRequest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(GuardedRequest, AThrowingHandlerIsARefusalNamingTheCommand) {
    Handlers raw;
    // The lambda captures nothing, so it reads the current parameter through GetParam when it
    // runs; it never answers the responder, leaving the only answer to the guard.
    raw.on_ipc = [](IpcRequest) { GetParam().raise(); };
    Handlers guarded = guard_handlers(std::move(raw));
    auto responder = std::make_shared<norvu::test::RecordingResponder>();
    ASSERT_NO_THROW(guarded.on_ipc(IpcRequest{"convert-panel", "get_app_settings", "{}", responder}));
    // One answer, and a rejection: the guard answers for the handler that never did, and does not
    // also resolve.
    EXPECT_EQ(responder->answers, 1);
    EXPECT_FALSE(responder->ok);
    EXPECT_EQ(nlohmann::json::parse(responder->json), GetParam().expected);
}

// The first message keeps its quotes and trailing newline raw in the expected text, so the guard
// passes what() through as is and only the JSON layer escapes it; a thrown int carries no message,
// so the fixed fallback wording is expected.
INSTANTIATE_TEST_SUITE_P(Cases, GuardedRequest,
                         ::testing::Values(ThrowCase{"a standard exception",
                                                     [] { throw std::runtime_error("盘满了 \"x\"\n"); },
                                                     "command `get_app_settings` failed: 盘满了 \"x\"\n"},
                                           ThrowCase{"anything else", [] { throw 7; },
                                                     "command `get_app_settings` failed: an unknown exception"}),
                         norvu::test::case_name<ThrowCase>);

TEST(GuardedHandlers, AnAnsweredRequestAndTheOtherHandlersGoOn) {
    Handlers raw;
    // This handler answers normally, so the guard must leave a successful answer alone, while
    // set-up and both run events below throw.
    raw.on_ipc = [](IpcRequest request) { request.responder->resolve("null"); };
    raw.on_setup = []() -> norvu::Result<void> { throw std::logic_error("state registered twice"); };
    int events = 0;
    raw.on_run_event = [&](const norvu::platform::RunEvent&) {
        ++events;
        throw std::runtime_error("late");
    };
    Handlers guarded = guard_handlers(std::move(raw));
    // on_menu_event was never set on raw, so the guard must not fill it with a wrapper.
    EXPECT_FALSE(guarded.on_menu_event) << "an absent handler stays absent";

    auto responder = std::make_shared<norvu::test::RecordingResponder>();
    guarded.on_ipc(IpcRequest{"convert-panel", "get_app_settings", "{}", responder});
    EXPECT_TRUE(responder->ok);
    EXPECT_EQ(responder->answers, 1);

    auto setup = guarded.on_setup();
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error(), "set-up failed: state registered twice");

    ASSERT_NO_THROW(guarded.on_run_event({norvu::platform::RunEventKind::ready}));
    ASSERT_NO_THROW(guarded.on_run_event({norvu::platform::RunEventKind::exit}));
    // Two calls counted: the throw on ready did not disable the handler, so it still ran for exit.
    EXPECT_EQ(events, 2);

    // A tray or hotkey handler the same way.
    ASSERT_NO_THROW(norvu::platform::call_guarded("hotkey", [&] {
        ++events;
        throw std::runtime_error("late");
    }));
    EXPECT_EQ(events, 3);
}

}  // namespace
