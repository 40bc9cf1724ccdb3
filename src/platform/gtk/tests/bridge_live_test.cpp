// The bridge end to end on a real WebKitGTK view: run under xvfb-run. The
// page served here plays both the application page and an embedded frame
// that tries to reach the native side without the token.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/tests/live_platform.hpp"

namespace norvu::platform::gtk {
namespace {

using nlohmann::json;

std::string repeated_unit(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "中文 \"q\" \\ back\n😀";
    return text;
}

constexpr const char* k_page = R"HTML(<!doctype html><meta charset="utf-8"><body>
<iframe src="data:text/html,<script>
const h = window.webkit.messageHandlers.norvu;
Promise.allSettled([
  h.postMessage(JSON.stringify({k: 'invoke', c: 'record', a: {}})),
  h.postMessage(JSON.stringify({t: 'ab', k: 'invoke', c: 'record', a: {}})),
  h.postMessage({t: 'ab'}),
  fetch('app://localhost/__norvu_ipc__', {method: 'POST', body: new Uint8Array([1]), headers: {
    'X-Norvu-Token': 'ab'.repeat(32),
    'X-Norvu-Request': encodeURIComponent(JSON.stringify({c: 'frame-bytes', a: {}, b: 'data'}))}})
    .then(r => r.status === 200 ? 'answered' : 'refused', () => 'refused'),
  fetch('app://localhost/__norvu_ipc__', {headers: {
    'X-Norvu-Token': 'ab'.repeat(32),
    'X-Norvu-Request': encodeURIComponent(JSON.stringify({c: 'frame-bytes', a: {}}))}})
    .then(r => r.status === 200 ? 'answered' : 'refused', () => 'refused'),
  fetch('app://localhost/__norvu_ipc__', {headers: {'X-Norvu-Token': 'ab'.repeat(32), 'X-Norvu-Parked': 'ab'.repeat(32)}})
    .then(r => r.status === 200 ? 'answered' : 'refused', () => 'refused'),
]).then(r => parent.postMessage(JSON.stringify({
  frame: r.map(x => x.status + ':' + (x.reason ? x.reason.message : x.value)),
  frame_global: typeof window.__NORVU_IPC__ }), '*'));
</script>"></iframe>
<script>
const ipc = window.__NORVU_IPC__;
const out = {};
async function settle(p) { try { return ['ok', await p]; } catch (e) { return ['err', e]; } }
if (sessionStorage.getItem('navigated')) {
  ipc.invoke('record', {reloaded: location.href});
} else {
  const frame = new Promise(resolve => addEventListener('message', e => resolve(JSON.parse(e.data))));
  (async () => {
    try { window.__NORVU_IPC__ = null; } catch (e) {}
    out.global_kept = window.__NORVU_IPC__ === ipc && Object.isFrozen(ipc);
    out.token_hidden = !Object.keys(ipc).some(k => typeof ipc[k] === 'string' && ipc[k].length === 64);
    out.label = ipc.label;
    out.secure = window.isSecureContext;
    out.echo = await settle(ipc.invoke('echo', {n: 1, s: '中文'}));
    out.no_args = await settle(ipc.invoke('echo'));
    out.rejected = await settle(ipc.invoke('reject'));
    out.dropped = await settle(ipc.invoke('drop'));
    out.threaded = await settle(ipc.invoke('threaded'));
    out.emitted = await settle(ipc.emit('hello', {x: 1}));
    const event = new Promise(resolve => {
      const off = ipc.listen('ping', e => { off(); resolve(e); });
      ipc.listen('ping', () => { throw new Error('a failing listener'); });
    });
    await ipc.invoke('send-event');
    out.event = await event;
    // Byte arrays: the body of a POST, the rest of the request beside it.
    const u8 = (values) => new Uint8Array(values);
    out.bytes = await settle(ipc.invoke('bytes', {note: '中文', data: u8([0, 1, 254, 255])}));
    out.buffer = await settle(ipc.invoke('bytes', {data: u8([7, 8, 9]).buffer}));
    out.view = await settle(ipc.invoke('bytes', {data: u8([1, 2, 3, 4, 5]).subarray(1, 3)}));
    out.empty = await settle(ipc.invoke('bytes', {data: u8([])}));
    out.two = await settle(ipc.invoke('bytes', {a: u8([1]), b: u8([2, 3])}));
    out.plain = await settle(ipc.invoke('bytes', {data: [5, 6]}));
    out.bytes_rejected = await settle(ipc.invoke('reject', {data: u8([1])}));
    const head = (c, a, b) => encodeURIComponent(JSON.stringify({c, a, b}));
    const post = (init) => fetch('app://localhost/__norvu_ipc__', init)
      .then(async (r) => [r.status, await r.text()], (e) => ['failed', String(e)]);
    out.posts = {
      no_token: await post({method: 'POST', body: u8([1]), headers: {'X-Norvu-Request': head('bytes', {}, 'data')}}),
      wrong_token: await post({method: 'POST', body: u8([1]), headers: {
        'X-Norvu-Token': 'ab'.repeat(32), 'X-Norvu-Request': head('bytes', {}, 'data')}}),
      get: await post({method: 'GET'}),
      put: await post({method: 'PUT', body: u8([1])}),
      get_wrong_token: await post({headers: {'X-Norvu-Token': 'ab'.repeat(32), 'X-Norvu-Request': head('body', {})}}),
      get_no_head: await post({headers: {'X-Norvu-Token': 'ab'.repeat(32)}}),
    };
    // Results as bytes: the answer of a GET, in one piece.
    const list = async (p) => { const [state, value] = await settle(p);
      return [state, value instanceof Uint8Array ? Array.from(value) : value]; };
    out.got = await list(ipc.invokeBytes('body', {size: 4}));
    out.got_empty = await list(ipc.invokeBytes('body', {size: 0}));
    out.got_json = await list(ipc.invokeBytes('echo', {n: 2}));
    out.got_rejected = await list(ipc.invokeBytes('reject'));
    out.got_bad_args = await list(ipc.invokeBytes('body', [1]));
    out.body_as_message = await settle(ipc.invoke('body', {size: 4}));
    // Long answers and events: parked natively, taken piece by piece, the
    // same values in the end.
    const unit = '中文 "q" \\ back\n😀';
    out.big = await settle(ipc.invoke('big', {n: 30000}).then(v => v.text === unit.repeat(30000) && v.n === 30000));
    out.big_threaded = await settle(ipc.invoke('big-threaded', {n: 30000}).then(v => v.text === unit.repeat(30000)));
    out.big_many = await settle(ipc.invoke('big-many', {n: 40000}).then(v => v.length === 40000 && v[39999] === 'item 39999'));
    const bigEvents = new Promise(resolve => {
      const seen = [];
      const off = ipc.listen('big', e => {
        seen.push(e.payload.text === unit.repeat(30000) ? {...e.payload, text: 'the long text'} : e.payload);
        if (seen.length === 4) { off(); resolve(seen); }
      });
    });
    await ipc.invoke('send-big-events');
    out.big_events = await bigEvents;
    out.parked_posts = {
      wrong_token: await post({headers: {'X-Norvu-Token': 'ab'.repeat(32), 'X-Norvu-Parked': 'ab'.repeat(32)}}),
      put: await post({method: 'PUT', headers: {'X-Norvu-Parked': 'ab'.repeat(32)}}),
    };
    // A body handed on while it arrives: whole, or failing where it is cut.
    const digest = async (p) => { const [state, value] = await settle(p);
      return state === 'ok' ? [state, value.length, value.reduce((a, b) => (a * 31 + b) % 1000003, 0)] : [state]; };
    out.streamed = await digest(ipc.invokeBytes('stream', {size: 300001}));
    out.streamed_empty = await digest(ipc.invokeBytes('stream', {size: 0}));
    out.stream_cut = await digest(ipc.invokeBytes('stream', {size: 300001, cut: true}));
    Object.assign(out, await frame);
    await ipc.invoke('record', out);
    sessionStorage.setItem('navigated', '1');
    location.href = 'about:blank';
  })();
}
</script>)HTML";

std::string stream_bytes(int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 7 + (i >> 9)) & 255));
    return bytes;
}

// The page's digest of a byte array.
json digest_of(const std::string& bytes) {
    long sum = 0;
    for (unsigned char byte : bytes) sum = (sum * 31 + byte) % 1000003;
    return json::array({"ok", bytes.size(), sum});
}

TEST(GtkBridge, PageTalksToTheWindowThatReceivedIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (xvfb-run)";
    auto made = live_platform("norvu_gtk_bridge_tests", k_page);
    ASSERT_TRUE(made.has_value()) << made.error();
    Platform& platform = **made;

    json page;
    json reloaded;
    std::vector<std::string> commands_from;
    std::map<std::string, std::vector<WindowEventKind>> events;
    std::shared_ptr<Window> panel;
    std::string duplicate_error;
    bool kept_after_prevented_close = false;
    bool recreated_after_close = false;
    std::atomic<bool> finished{false};

    Handlers handlers;
    handlers.on_setup = [&]() -> Result<void> {
        WindowSettings settings;
        settings.label = "panel";
        settings.route = "/convert-panel";
        auto window = platform.create_window(settings);
        if (!window) return fail(window.error());
        panel = *window;
        auto duplicate = platform.create_window(settings);
        if (!duplicate) duplicate_error = duplicate.error();
        return {};
    };
    handlers.on_window_event = [&](Window& window, WindowEvent& event) {
        events[window.label()].push_back(event.kind);
        if (window.label() == "closer" && event.kind == WindowEventKind::close_requested) {
            // The first close request is refused, the second goes through.
            event.prevent_close = std::count(events["closer"].begin(), events["closer"].end(),
                                             WindowEventKind::close_requested) == 1;
        }
    };
    handlers.on_ipc = [&](IpcRequest request) {
        commands_from.push_back(request.window_label + ":" + request.command);
        const std::string& command = request.command;
        if (command == "echo") {
            request.responder->resolve(request.args_json);
        } else if (command == "reject") {
            request.responder->reject(R"({"code":"E_TEST"})");
        } else if (command == "drop") {
            // Dropped without an answer: the page must still hear back.
        } else if (command == "threaded") {
            std::thread([responder = request.responder] { responder->resolve("\"from a worker\""); }).detach();
        } else if (command == "bytes") {
            json seen{{"args", json::parse(request.args_json)}};
            if (request.binary) seen["binary"] = {request.binary->name, request.binary->bytes};
            request.responder->resolve(seen.dump());
        } else if (command == "body") {
            if (!request.responder->takes_bytes()) return request.responder->resolve("\"text only\"");
            std::string bytes;
            int size = json::parse(request.args_json).value("size", 0);
            for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i == 0 ? 255 : i - 1));
            request.responder->resolve_bytes(std::move(bytes));
        } else if (command == "big" || command == "big-threaded") {
            int n = json::parse(request.args_json).value("n", 0);
            auto answer = [n, responder = request.responder] {
                responder->resolve(json{{"text", repeated_unit(n)}, {"n", n}}.dump());
            };
            // On the main thread, and from a worker.
            if (command == "big") {
                answer();
            } else {
                std::thread(answer).detach();
            }
        } else if (command == "big-many") {
            json items = json::array();
            for (int i = 0, n = json::parse(request.args_json).value("n", 0); i < n; ++i)
                items.push_back("item " + std::to_string(i));
            request.responder->resolve(items.dump());
        } else if (command == "send-big-events") {
            request.responder->resolve("null");
            // From the main thread: the long ones are parked elsewhere, and
            // the short ones after them still come in their order, each whole.
            (void)panel->emit("big", json{{"text", repeated_unit(30000)}}.dump());
            (void)panel->emit_with_strings("big", {{"{\"text\":", ",\"kind\":", "}"}, {repeated_unit(30000), "long"}});
            (void)panel->emit_with_strings("big", {{"{\"text\":", ",\"kind\":", "}"}, {repeated_unit(2), "short"}});
            (void)panel->emit("big", R"({"after":true})");
        } else if (command == "stream") {
            json args = json::parse(request.args_json);
            int size = args.value("size", 0);
            bool cut = args.value("cut", false);
            auto body = std::make_shared<BodyStream>();
            if (!request.responder->resolve_stream(body, cut ? -1 : size))
                return request.responder->reject("\"no stream\"");
            // In pieces from a worker, the reader often waiting for the next.
            std::thread([body, size, cut] {
                std::string bytes = stream_bytes(size);
                for (int at = 0; at < (cut ? size / 2 : size); at += 10000) {
                    body->append(std::string_view(bytes).substr(at, 10000));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                cut ? body->fail("cut") : body->finish();
            }).detach();
        } else if (command == "event.emit") {
            request.responder->resolve(request.args_json);
        } else if (command == "send-event") {
            request.responder->resolve("null");
            std::thread([&] { (void)panel->emit("ping", R"({"from":"native"})"); }).detach();
        } else if (command == "record") {
            request.responder->resolve("null");
            json recorded = json::parse(request.args_json);
            if (recorded.contains("reloaded")) {
                reloaded = recorded;
                // Close handling, then the end, from another thread.
                std::thread([&] {
                    WindowSettings settings;
                    settings.label = "closer";
                    settings.visible = false;
                    auto closer = platform.create_window(settings);
                    if (closer) {
                        (void)(*closer)->request_close();
                        kept_after_prevented_close = platform.get_window("closer") != nullptr;
                        (void)(*closer)->request_close();
                        recreated_after_close = platform.get_window("closer") == nullptr &&
                                                platform.create_window(settings).has_value();
                    }
                    finished = true;
                    platform.request_exit(0);
                }).detach();
            } else {
                page = recorded;
            }
        } else {
            request.responder->reject("\"unknown command\"");
        }
    };
    std::thread watchdog([&] {
        for (int waited = 0; waited < 600 && !finished; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        platform.request_exit(3);
    });

    int code = platform.run(std::move(handlers));
    watchdog.join();
    ASSERT_EQ(code, 0) << "the page did not finish";

    EXPECT_EQ(duplicate_error, "a window labelled \"panel\" already exists");
    EXPECT_EQ(page["label"], "panel");
    EXPECT_EQ(page["global_kept"], true);
    EXPECT_EQ(page["token_hidden"], true);
    EXPECT_EQ(page["secure"], true);
    EXPECT_EQ(page["echo"], json::parse(R"(["ok", {"n": 1, "s": "中文"}])"));
    EXPECT_EQ(page["no_args"], json::parse(R"(["ok", {}])"));
    EXPECT_EQ(page["rejected"], json::parse(R"(["err", {"code": "E_TEST"}])"));
    EXPECT_EQ(page["dropped"], json::parse(R"(["err", "no answer"])"));
    EXPECT_EQ(page["threaded"], json::parse(R"(["ok", "from a worker"])"));
    EXPECT_EQ(page["emitted"], json::parse(R"(["ok", {"event": "hello", "payload": {"x": 1}}])"));
    EXPECT_EQ(page["event"], json::parse(R"({"event": "ping", "payload": {"from": "native"}})"));
    EXPECT_EQ(page["bytes"],
              json::parse(R"(["ok", {"args": {"note": "中文"}, "binary": ["data", [0, 1, 254, 255]]}])"));
    EXPECT_EQ(page["buffer"], json::parse(R"(["ok", {"args": {}, "binary": ["data", [7, 8, 9]]}])"));
    EXPECT_EQ(page["view"], json::parse(R"(["ok", {"args": {}, "binary": ["data", [2, 3]]}])"));
    EXPECT_EQ(page["empty"], json::parse(R"(["ok", {"args": {}, "binary": ["data", []]}])"));
    EXPECT_EQ(page["two"], json::parse(R"(["ok", {"args": {"b": [2, 3]}, "binary": ["a", [1]]}])"));
    EXPECT_EQ(page["plain"], json::parse(R"(["ok", {"args": {"data": [5, 6]}}])"));
    EXPECT_EQ(page["bytes_rejected"], json::parse(R"(["err", {"code": "E_TEST"}])"));
    EXPECT_EQ(page["posts"]["no_token"], json::parse(R"([403, "message refused"])"));
    EXPECT_EQ(page["posts"]["wrong_token"], json::parse(R"([403, "message refused"])"));
    EXPECT_EQ(page["posts"]["get"], json::parse(R"([403, "message refused"])"));
    EXPECT_EQ(page["posts"]["put"], json::parse(R"([405, "message refused"])"));
    EXPECT_EQ(page["posts"]["get_wrong_token"], json::parse(R"([403, "message refused"])"));
    EXPECT_EQ(page["posts"]["get_no_head"], json::parse(R"([403, "message refused"])"));
    EXPECT_EQ(page["got"], json::parse(R"(["ok", [255, 0, 1, 2]])"));
    EXPECT_EQ(page["got_empty"], json::parse(R"(["ok", []])"));
    EXPECT_EQ(page["got_json"], json::parse(R"(["ok", {"n": 2}])"));
    EXPECT_EQ(page["got_rejected"], json::parse(R"(["err", {"code": "E_TEST"}])"));
    EXPECT_EQ(page["got_bad_args"], json::parse(R"(["err", "invalid arguments: an object is expected"])"));
    EXPECT_EQ(page["body_as_message"], json::parse(R"(["ok", "text only"])"));
    EXPECT_EQ(page["big"], json::parse(R"(["ok", true])"));
    EXPECT_EQ(page["big_threaded"], json::parse(R"(["ok", true])"));
    EXPECT_EQ(page["big_many"], json::parse(R"(["ok", true])"));
    json big_events = json::parse(
        R"([{"text": "the long text"}, {"text": "the long text", "kind": "long"}, null, {"after": true}])");
    big_events[2] = {{"text", repeated_unit(2)}, {"kind", "short"}};
    EXPECT_EQ(page["big_events"], big_events);
    EXPECT_EQ(page["parked_posts"]["wrong_token"], json::parse(R"([403, "message refused"])"));
    EXPECT_EQ(page["parked_posts"]["put"], json::parse(R"([405, "message refused"])"));
    EXPECT_EQ(page["streamed"], digest_of(stream_bytes(300001)));
    EXPECT_EQ(page["streamed_empty"], digest_of(""));
    EXPECT_EQ(page["stream_cut"], json::parse(R"(["err"])"));
    // The frame never reached a command.
    EXPECT_EQ(page["frame"], json::parse(R"(["rejected:message refused", "rejected:message refused",
                                              "rejected:message refused", "fulfilled:refused",
                                              "fulfilled:refused", "fulfilled:refused"])"));
    EXPECT_EQ(page["frame_global"], "undefined");
    for (const auto& from : commands_from) EXPECT_EQ(from.rfind("panel:", 0), 0u) << from;
    EXPECT_EQ(std::count(commands_from.begin(), commands_from.end(), "panel:frame-bytes"), 0);
    // The top frame left app://localhost and was brought back.
    EXPECT_EQ(reloaded["reloaded"], "app://localhost/index.html#/convert-panel");

    EXPECT_TRUE(kept_after_prevented_close);
    EXPECT_TRUE(recreated_after_close);
    std::vector<WindowEventKind> closing;
    std::copy_if(events["closer"].begin(), events["closer"].end(), std::back_inserter(closing),
                 [](WindowEventKind kind) {
                     return kind == WindowEventKind::close_requested || kind == WindowEventKind::destroyed;
                 });
    const std::vector<WindowEventKind> expected{WindowEventKind::close_requested, WindowEventKind::close_requested,
                                                WindowEventKind::destroyed};
    EXPECT_EQ(closing, expected);

    // After the loop a cross-thread call returns instead of waiting for ever.
    std::thread([&] {
        bool ran = false;
        platform.run_on_main_thread([&] { ran = true; });
        EXPECT_FALSE(ran);
        EXPECT_FALSE(panel->show().has_value());
    }).join();
}

}  // namespace
}  // namespace norvu::platform::gtk

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
