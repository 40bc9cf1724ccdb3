/*
 * Drives HttpService through the test app's IPC path, with FakeClient in place of the network and
 * the URL path choosing its behaviour. A request goes through http.fetch, which checks scope, ACL
 * and arguments and returns an rid, then http.fetch_send, which answers with status and headers
 * once the head is in. Then either http.fetch_read_body (base64 JSON, or raw bytes to a responder
 * that takes them) or http.fetch_save_body takes the body, and neither finds it afterwards. Other
 * tests cover body limits, the hold on an unclaimed body, dropping unread bodies, cancelling,
 * stop_services and base64 itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

#include "app/services/base64.hpp"
#include "app/services/http_service.hpp"
#include "fixture.hpp"

using nlohmann::json;
using norvu::app::services::HttpService;

namespace {

// Piece i is 1 MiB (1u << 20 bytes) of a single letter cycling from 'A': piece 0 is all 'A', piece
// 26 all 'A' again, piece 27 all 'B', so a test can rebuild the expected body from the indices
// alone.
std::string endless_piece(std::size_t i) { return std::string(1u << 20, static_cast<char>('A' + i % 26)); }

// Answers every request with the same bytes, or waits to be cancelled.
class FakeClient : public norvu::platform::HttpClient {
public:
    // Request keeps a reference to its FakeClient, so the client must outlive every prepared
    // request; the counters, the gate and the recorded body are shared through it.
    struct Request : norvu::platform::PreparedRequest {
        Request(FakeClient& c, norvu::platform::HttpRequest r) : client(c), request(std::move(r)) {}
        // "/hang" spins until the cancel flag is set and then fails with the text the cancel tests
        // expect; any other URL records the sent body and answers "/missing" with 404 and the rest
        // with 200, a PDF content type and the client's body.
        norvu::Result<norvu::platform::HttpResponse> perform(const std::atomic<bool>& cancelled) override {
            if (request.url.find("/hang") != std::string::npos) {
                // Raised before the wait, so a test that sees it non-zero knows the worker is
                // already inside perform.
                ++client.hanging;
                while (!cancelled) std::this_thread::yield();
                return norvu::fail("Request canceled");
            }
            client.sent_body = request.body;
            bool missing = request.url.find("/missing") != std::string::npos;
            return norvu::platform::HttpResponse{missing ? 404 : 200,
                                                 missing ? "Not Found" : "OK",
                                                 request.url,
                                                 {{"content-type", "application/pdf"}},
                                                 client.body};
        }
        // "/gate": the head at once, the body once the gate opens; "/cut":
        // the head and part of the body, then the connection drops;
        // "/endless": 1 MiB pieces, each of one letter in turn, until told to
        // stop or `offered` have gone (then the body is whole).
        norvu::Result<void> stream(const std::atomic<bool>& cancelled,
                                   const norvu::platform::ResponseSink& sink) override {
            // "/throw": the transfer runs out of memory, as a body far past
            // what the machine holds would.
            if (request.url.find("/throw") != std::string::npos) throw std::bad_alloc();
            bool gated = request.url.find("/gate") != std::string::npos;
            bool cut = request.url.find("/cut") != std::string::npos;
            // The loop checks the total against offered before each piece; with the default 1 GiB
            // offer, a reader normally ends it by refusing a piece. streamed grows only after
            // sink.body accepted the piece, so it counts accepted bytes.
            if (request.url.find("/endless") != std::string::npos) {
                sink.head({200, "OK", request.url, {}, {}});
                for (std::size_t i = 0; client.streamed < client.offered; ++i) {
                    if (!sink.body(endless_piece(i))) {
                        // stopped is set on both exits so a test can wait for the transfer to
                        // finish before it reads streamed.
                        client.stopped = true;
                        return norvu::fail("stopped by its reader");
                    }
                    client.streamed += 1u << 20;
                }
                client.stopped = true;
                return {};
            }
            if (!gated && !cut) return PreparedRequest::stream(cancelled, sink);
            sink.head({200, "OK", request.url, {}, {}});
            if (cut) {
                // Only the first three bytes reach the sink before the failure, so the head has
                // gone out and the body is incomplete.
                sink.body(client.body.substr(0, 3));
                return norvu::fail("error sending request: Transferred a partial file");
            }
            // gate is one promise, so a FakeClient can release a single "/gate" request; each test
            // that gates makes its own client.
            client.gate.get_future().wait();
            sink.body(client.body);
            return {};
        }
        FakeClient& client;
        norvu::platform::HttpRequest request;
    };
    norvu::Result<std::unique_ptr<norvu::platform::PreparedRequest>> prepare(norvu::platform::HttpRequest r) override {
        // prepare never fails here; the explicit unique_ptr to the base converts the derived
        // pointer to what the Result holds.
        return std::unique_ptr<norvu::platform::PreparedRequest>(std::make_unique<Request>(*this, std::move(r)));
    }
    std::string body;
    std::string sent_body;
    std::atomic<int> hanging{0};
    std::promise<void> gate;
    std::atomic<std::size_t> streamed{0};
    // 1 GiB, far past any limit, so "/endless" runs until its reader stops it unless a test lowers
    // the offer to make the body finite.
    std::size_t offered = std::size_t{1} << 30;
    std::atomic<bool> stopped{false};
};

// Answers like the bridge's byte GET when a body comes whole.
class BytesResponder : public norvu::platform::Responder {
public:
    // Each answer sets the promise, and a promise takes only one value: a second answer to the
    // same responder would throw std::future_error.
    void resolve(const std::string& json) override { answer.set_value({true, json}); }
    void reject(const std::string& json) override { answer.set_value({false, json}); }
    // Returning true lets the read-body handler answer through resolve_bytes with the raw body
    // instead of base64 JSON; failures still come through reject as JSON text.
    bool takes_bytes() const override { return true; }
    void resolve_bytes(std::string bytes) override { answer.set_value({true, std::move(bytes)}); }
    std::promise<std::pair<bool, std::string>> answer;
};

struct HttpApp {
    // With the platform's own client.
    HttpApp() { t.add_http(); }
    // Registers an HttpService over the given client under the name "http", which the "http."
    // commands below address.
    explicit HttpApp(std::shared_ptr<norvu::platform::HttpClient> client) {
        t.app->add_service("http", std::make_shared<HttpService>(std::move(client)));
    }
    // label is the window the request claims to come from; other labels exercise the access
    // checks.
    std::pair<bool, json> call(const std::string& op, const json& args, const std::string& label = "convert-panel") {
        return t.call(op, args, label);
    }
    norvu::test::TestApp t;
};

}  // namespace

TEST(HttpService, RefusesOutOfScopeUrlsBeforeAnythingIsSent) {
    HttpApp app;
    // Each URL is refused with itself quoted in the message: plain http, another host, an IP
    // address, a URL with user info, a file URL and text that is no URL.
    for (const char* url : {"http://www.norvu.cn/v11/x", "https://example.com/", "https://127.0.0.1/",
                            "https://user@www.norvu.cn/", "file:///etc/passwd", "not a url"}) {
        auto [ok, answer] = app.call("http.fetch", {{"url", url}, {"method", "GET"}});
        EXPECT_FALSE(ok) << url;
        EXPECT_EQ(answer, json(std::string("url not allowed on the configured scope: ") + url));
    }
    // An unknown window is stopped by the ACL before the URL is looked at.
    EXPECT_EQ(app.call("http.fetch", {{"url", "https://example.com/"}}, "intruder"),
              std::make_pair(false, json("Command http.fetch not allowed by ACL")));
    // Missing url, non-string url and an rid that was never issued are each refused.
    EXPECT_FALSE(app.call("http.fetch", {{"method", "GET"}}).first);
    EXPECT_FALSE(app.call("http.fetch", {{"url", 7}}).first);
    EXPECT_FALSE(app.call("http.fetch_send", {{"rid", 99}}).first);
}

TEST(HttpService, BodiesTravelAsBytesBothWays) {
    auto client = std::make_shared<FakeClient>();
    // The explicit length keeps the NUL, and the body also holds 0xff, so any text handling on
    // either road would change it.
    client->body = std::string("%PDF\0\xff\x01 binary", 14);
    HttpApp app(client);
    auto [ok, rid] = app.call("http.fetch",
                              {{"url", "https://files.norvu.cn/a.pdf"},
                               {"method", "POST"},
                               {"headers", json::array({json::array({"content-type", "x"})})},
                               {"bodyBase64", norvu::app::services::base64_encode(std::string("\0\1\2", 3))}});
    ASSERT_TRUE(ok) << rid;
    auto [sent, meta] = app.call("http.fetch_send", {{"rid", rid}});
    ASSERT_TRUE(sent) << meta;
    EXPECT_EQ(meta["status"], 200);
    EXPECT_EQ(meta["headers"], json::parse(R"([["content-type","application/pdf"]])"));
    EXPECT_EQ(client->sent_body, std::string("\0\1\2", 3));
    auto [read, body] = app.call("http.fetch_read_body", {{"rid", rid}});
    ASSERT_TRUE(read);
    EXPECT_EQ(norvu::app::services::base64_decode(body.get<std::string>()), client->body);
    // Read once: the request is gone afterwards.
    EXPECT_FALSE(app.call("http.fetch_read_body", {{"rid", rid}}).first);
}

TEST(HttpService, SendAnswersWithTheHeadWhileTheBodyIsStillComing) {
    auto client = std::make_shared<FakeClient>();
    client->body = std::string("%PDF\0\xff\x01 binary", 14);
    HttpApp app(client);
    auto [ok, rid] = app.call("http.fetch", {{"url", "https://files.norvu.cn/gate"}});
    ASSERT_TRUE(ok);
    auto [sent, meta] = app.call("http.fetch_send", {{"rid", rid}});
    ASSERT_TRUE(sent) << meta;
    EXPECT_EQ(meta["status"], 200);
    auto responder = std::make_shared<BytesResponder>();
    auto body = responder->answer.get_future();
    app.t.platform->send_ipc({"convert-panel", "http.fetch_read_body", json({{"rid", rid}}).dump(), responder});
    // The 50 ms timeout only shows the body is held back while the gate is shut; opening it
    // releases the whole body to the same responder as raw bytes.
    EXPECT_EQ(body.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    client->gate.set_value();
    EXPECT_EQ(body.get(), std::make_pair(true, client->body));
}

TEST(HttpService, ABodyCutShortRejectsOnBothRoads) {
    auto client = std::make_shared<FakeClient>();
    client->body = "0123456789";
    HttpApp app(client);
    const json cut_error = "error sending request: Transferred a partial file";
    // true reads through a BytesResponder, false through the plain JSON call; both must reject
    // with the transfer's error, as dumped JSON text on the bytes road.
    for (bool bytes : {true, false}) {
        auto [ok, rid] = app.call("http.fetch", {{"url", "https://files.norvu.cn/cut"}});
        ASSERT_TRUE(ok);
        // The head came before the cut: send answers.
        ASSERT_TRUE(app.call("http.fetch_send", {{"rid", rid}}).first);
        if (!bytes) {
            EXPECT_EQ(app.call("http.fetch_read_body", {{"rid", rid}}), std::make_pair(false, cut_error));
            continue;
        }
        auto responder = std::make_shared<BytesResponder>();
        auto answer = responder->answer.get_future();
        app.t.platform->send_ipc({"convert-panel", "http.fetch_read_body", json({{"rid", rid}}).dump(), responder});
        EXPECT_EQ(answer.get(), std::make_pair(false, cut_error.dump()));
    }
}

TEST(HttpService, ABodyPastItsLimitRejectsOnBothRoadsAndStopsArriving) {
    // The default read limit is 16 MiB, and the client's 1 GiB offer is far past it.
    const json limit_error = "the response body is larger than its limit of 16 MiB";
    for (bool bytes : {true, false}) {
        SCOPED_TRACE(bytes);
        auto client = std::make_shared<FakeClient>();
        HttpApp app(client);
        auto [ok, rid] = app.call("http.fetch", {{"url", "https://www.norvu.cn/v11/endless"}});
        ASSERT_TRUE(ok);
        ASSERT_TRUE(app.call("http.fetch_send", {{"rid", rid}}).first);
        if (bytes) {
            auto responder = std::make_shared<BytesResponder>();
            auto answer = responder->answer.get_future();
            app.t.platform->send_ipc({"convert-panel", "http.fetch_read_body", json({{"rid", rid}}).dump(), responder});
            EXPECT_EQ(answer.get(), std::make_pair(false, limit_error.dump()));
        } else {
            EXPECT_EQ(app.call("http.fetch_read_body", {{"rid", rid}}), std::make_pair(false, limit_error));
        }
        // The transfer stopped just past the limit, not at the server's end.
        while (!client->stopped) std::this_thread::yield();
        // At most 18 MiB: the reader stops the transfer within a couple of 1 MiB pieces after the
        // 16 MiB limit, not at the 1 GiB offered.
        EXPECT_LE(client->streamed, std::size_t{18} << 20);
    }
}

TEST(HttpService, ARequestMayAskForALargerLimit) {
    auto client = std::make_shared<FakeClient>();
    // 20 MiB is past the default 16 MiB but under the 32 MiB asked for, so the read succeeds only
    // if the larger limit applies.
    client->body = std::string(20u << 20, 'x');
    HttpApp app(client);
    auto [ok, rid] = app.call("http.fetch", {{"url", "https://files.norvu.cn/big"}, {"maxBodyBytes", 32u << 20}});
    ASSERT_TRUE(ok) << rid;
    ASSERT_TRUE(app.call("http.fetch_send", {{"rid", rid}}).first);
    auto responder = std::make_shared<BytesResponder>();
    auto answer = responder->answer.get_future();
    app.t.platform->send_ipc({"convert-panel", "http.fetch_read_body", json({{"rid", rid}}).dump(), responder});
    auto [read, body] = answer.get();
    ASSERT_TRUE(read) << body.substr(0, 200);
    EXPECT_EQ(body.size(), client->body.size());
    // Zero, a negative number, a string and a fraction are each refused at fetch, before any send.
    for (const json& bad : {json(0), json(-1), json("16"), json(1.5)}) {
        EXPECT_EQ(app.call("http.fetch", {{"url", "https://files.norvu.cn/big"}, {"maxBodyBytes", bad}}).first, false)
            << bad;
    }
}

// A transfer that throws answers its send with the reason, and the service
// and the program go on.
TEST(HttpService, ATransferThatThrowsAnswersAnError) {
    auto client = std::make_shared<FakeClient>();
    client->body = "after";
    HttpApp app(client);
    // "/throw" raises std::bad_alloc inside the transfer; its send answers with a memory message,
    // and a second request on the same service still completes and reads back the client's body.
    auto rid = app.call("http.fetch", {{"url", "https://www.norvu.cn/throw"}}).second;
    EXPECT_EQ(app.call("http.fetch_send", {{"rid", rid}}),
              std::make_pair(false, json("not enough memory for the request")));
    auto next = app.call("http.fetch", {{"url", "https://www.norvu.cn/v11/x"}}).second;
    EXPECT_TRUE(app.call("http.fetch_send", {{"rid", next}}).first);
    EXPECT_EQ(app.call("http.fetch_read_body", {{"rid", next}}).second,
              json(norvu::app::services::base64_encode("after")));
}

TEST(HttpService, ACancelledSendFails) {
    HttpApp app(std::make_shared<FakeClient>());
    auto [ok, rid] = app.call("http.fetch", {{"url", "https://www.norvu.cn/hang"}});
    ASSERT_TRUE(ok);
    // The send is left waiting on "/hang"; the cancel sets the flag the fake spins on, so the send
    // fails with the fake's "Request canceled".
    auto responder = std::make_shared<norvu::test::WaitingResponder>();
    app.t.platform->send_ipc({"convert-panel", "http.fetch_send", json({{"rid", rid}}).dump(), responder});
    EXPECT_TRUE(app.call("http.fetch_cancel", {{"rid", rid}}).first);
    EXPECT_EQ(responder->wait(), std::make_pair(false, json("Request canceled")));
}

TEST(HttpService, StoppingCancelsWhatIsInFlightAndJoinsItsWorkers) {
    auto client = std::make_shared<FakeClient>();
    HttpApp app(client);
    auto [ok, rid] = app.call("http.fetch", {{"url", "https://www.norvu.cn/hang"}});
    ASSERT_TRUE(ok);
    auto responder = std::make_shared<norvu::test::WaitingResponder>();
    app.t.platform->send_ipc({"convert-panel", "http.fetch_send", json({{"rid", rid}}).dump(), responder});
    while (client->hanging == 0) std::this_thread::yield();
    // Without the cancel, the hanging request would keep stop() from returning.
    app.t.app->stop_services();
    EXPECT_EQ(responder->wait(), std::make_pair(false, json("Request canceled")));
}

namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A fetched and answered request of the page of "convert-panel": its id.
json answered(HttpApp& app, const std::string& url) {
    // EXPECT rather than ASSERT, since the helper returns a value; on failure the rid is still
    // returned and the caller's own checks fail.
    auto [ok, rid] = app.call("http.fetch", {{"url", url}});
    EXPECT_TRUE(ok) << rid;
    auto [sent, meta] = app.call("http.fetch_send", {{"rid", rid}});
    EXPECT_TRUE(sent) << meta;
    return rid;
}

json save_args(const json& rid, const std::string& folder) {
    // The file name carries a "sub/" part; the saves below land directly in the folder under the
    // base name.
    return {{"fileName", "sub/报告.pdf"}, {"rid", rid}, {"downloadDir", folder}};
}

}  // namespace

namespace {

// Whether anything shows in `folder` within a while (a save that names its
// file early does so at once).
bool shows_anything(const std::string& folder) {
    // Polls every 2 ms for 200 ms, so a false answer always takes the whole 200 ms.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        if (!std::filesystem::is_empty(folder)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

TEST(HttpService, ASaveWritesAnUnreadBodyAsItArrivesNamesItOnlyWhenWholeAndUsesItUp) {
    auto client = std::make_shared<FakeClient>();
    client->body = std::string("%PDF\0\xff\x01 binary", 14);
    HttpApp app(client);
    norvu::test::TempDir dir;
    auto rid = answered(app, "https://files.norvu.cn/gate/报告.pdf");
    auto responder = std::make_shared<norvu::test::WaitingResponder>();
    app.t.platform->send_ipc({"convert-panel", "http.fetch_save_body", save_args(rid, dir.path).dump(), responder});
    // Nothing shows under any name before the body has come.
    EXPECT_FALSE(shows_anything(dir.path));
    // Someone else takes the name meanwhile: theirs stays, and the save takes the next number.
    const std::string taken = dir.path + "/报告.pdf";
    // O_CREAT with O_EXCL creates the file only if the name is free, standing in for another
    // writer taking the name while the save waits on the gate.
    int theirs = open(taken.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(theirs, 0);
    ASSERT_EQ(write(theirs, "theirs", 6), 6);
    close(theirs);
    client->gate.set_value();
    // The name was taken, so the save adds " (1)" before the extension and leaves the other file
    // alone.
    const std::string path = dir.path + "/报告 (1).pdf";
    EXPECT_EQ(responder->wait(), std::make_pair(true, json({{"fileName", "报告 (1).pdf"}, {"path", path}})));
    EXPECT_EQ(file_text(path), client->body);
    EXPECT_EQ(file_text(taken), "theirs");
    // Used: neither a second save nor a read finds it.
    const json used = "no unread response body " + rid.dump();
    EXPECT_EQ(app.call("http.fetch_save_body", save_args(rid, dir.path)), std::make_pair(false, used));
    EXPECT_FALSE(app.call("http.fetch_read_body", {{"rid", rid}}).first);
    // Exactly two entries: the other writer's file and the save, with nothing left under another
    // name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

TEST(HttpService, ASaveHasNoBodyLimit) {
    auto client = std::make_shared<FakeClient>();
    // 20 MiB is past the 16 MiB read limit, yet the save writes it whole.
    client->body = std::string(20u << 20, 'x');
    HttpApp app(client);
    norvu::test::TempDir dir;
    auto rid = answered(app, "https://files.norvu.cn/gate/报告.pdf");
    auto responder = std::make_shared<norvu::test::WaitingResponder>();
    app.t.platform->send_ipc({"convert-panel", "http.fetch_save_body", save_args(rid, dir.path).dump(), responder});
    EXPECT_FALSE(shows_anything(dir.path));
    client->gate.set_value();
    EXPECT_TRUE(responder->wait().first);
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/报告.pdf"), client->body.size());
}

TEST(HttpService, ASaveOfABodyThatIsNotWholeOrNotThisWindowsLeavesNoFile) {
    auto client = std::make_shared<FakeClient>();
    client->body = "0123456789";
    HttpApp app(client);
    norvu::test::TempDir dir;
    const std::string folder = dir.path + "/new";
    struct Case {
        const char* url;
        const char* label;
        std::string error;
    };
    // A cut transfer, a 404, a window that did not fetch, a window outside the access table, and
    // an rid never issued.
    for (const Case& c :
         {Case{"https://files.norvu.cn/cut", "convert-panel", "error sending request: Transferred a partial file"},
          Case{"https://files.norvu.cn/missing", "convert-panel", "download failed with status 404"},
          Case{"https://files.norvu.cn/a.pdf", "float-notify", "no unread response body "},
          // Open to a window outside the access table as save_downloaded_file was; it finds nothing.
          Case{"https://files.norvu.cn/a.pdf", "intruder", "no unread response body "},
          Case{nullptr, "convert-panel", "no unread response body "}}) {
        json rid = c.url ? answered(app, c.url) : json(999);
        // A message ending in a space gets the rid appended, matching "no unread response body
        // <rid>".
        std::string error = c.error.ends_with(' ') ? c.error + rid.dump() : c.error;
        EXPECT_EQ(app.call("http.fetch_save_body", save_args(rid, folder), c.label), std::make_pair(false, json(error)))
            << (c.url ? c.url : "unknown");
        // The folder may or may not have been made, but nothing may be in it.
        EXPECT_FALSE(std::filesystem::exists(folder) && !std::filesystem::is_empty(folder)) << error;
    }
    // Another window's attempt took nothing: the body is still there for its own.
    json rid = answered(app, "https://files.norvu.cn/a.pdf");
    // The other window's refused save left the body, so its own window's save still finds it.
    EXPECT_FALSE(app.call("http.fetch_save_body", save_args(rid, folder), "float-notify").first);
    auto saved = app.call("http.fetch_save_body", save_args(rid, folder));
    ASSERT_TRUE(saved.first) << saved.second;
    EXPECT_EQ(file_text(saved.second["path"]), client->body);
    // A folder that cannot be made: the system's text, and the body is let go.
    std::ofstream(dir.path + "/plain") << "x";
    rid = answered(app, "https://files.norvu.cn/a.pdf");
    EXPECT_EQ(app.call("http.fetch_save_body", save_args(rid, dir.path + "/plain")),
              std::make_pair(false, json("File exists (os error 17)")));
    EXPECT_FALSE(app.call("http.fetch_read_body", {{"rid", rid}}).first);
}

TEST(HttpService, TheBytesOfASaveAreNeverAReferenceToAFetchedBody) {
    auto client = std::make_shared<FakeClient>();
    client->body = "0123456789";
    HttpApp app(client);
    norvu::test::TempDir dir;
    json rid = answered(app, "https://files.norvu.cn/a.pdf");
    // "bytes" given as an object naming an rid is refused by argument parsing, which wants a
    // sequence, and nothing is written.
    json args = {{"fileName", "a.pdf"}, {"bytes", {{"fetchedBody", rid}}}, {"downloadDir", dir.path}};
    EXPECT_EQ(app.call("save_downloaded_file", args),
              std::make_pair(false, json("invalid args `bytes` for command `save_downloaded_file`: invalid type: map, "
                                         "expected a sequence")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    // The body was not touched: its own save still finds it.
    auto saved = app.call("http.fetch_save_body", save_args(rid, dir.path));
    ASSERT_TRUE(saved.first) << saved.second;
    EXPECT_EQ(file_text(saved.second["path"]), client->body);
}

TEST(HttpService, AnUnreadBodyIsDroppedAfterTheBound) {
    auto client = std::make_shared<FakeClient>();
    client->body = "kept a while";
    norvu::test::TestApp t;
    // The unread bound is 20 ms, so an unclaimed body is dropped soon.
    auto service = std::make_shared<HttpService>(client, std::chrono::milliseconds(20));
    t.app->add_service("http", service);
    auto [ok, rid] = t.call("http.fetch", {{"url", "https://files.norvu.cn/a.pdf"}});
    ASSERT_TRUE(ok);
    ASSERT_TRUE(t.call("http.fetch_send", {{"rid", rid}}).first);
    // Looked at without reading it, until it goes (or a long while passes).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // find looks at the request without taking its body; the loop ends once the service drops it,
    // or after 10 s.
    while (service->find(rid.get<uint64_t>()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Once dropped, the rid is unknown, a different refusal from "no unread response body".
    EXPECT_EQ(t.call("http.fetch_read_body", {{"rid", rid}}),
              std::make_pair(false, json("unknown request " + rid.dump())));
}

TEST(HttpService, ABodyNobodyTakesYetIsHeldBackThenSavedWholeReadToItsLimitOrDropped) {
    enum class Taker { save, read, nobody };
    for (Taker taker : {Taker::save, Taker::read, Taker::nobody}) {
        SCOPED_TRACE(static_cast<int>(taker));
        auto client = std::make_shared<FakeClient>();
        // 40 MiB offered, so the transfer ends and the save gets a whole body; nobody gets a 1 s
        // unread bound, the others the default one.
        client->offered = 40u << 20;
        norvu::test::TestApp t;
        auto service = std::make_shared<HttpService>(
            client, taker == Taker::nobody ? std::chrono::seconds(1) : HttpService::k_unread_bound);
        t.app->add_service("http", service);
        auto [ok, rid] = t.call("http.fetch", {{"url", "https://files.norvu.cn/endless"}});
        ASSERT_TRUE(ok);
        ASSERT_TRUE(t.call("http.fetch_send", {{"rid", rid}}).first);
        const std::size_t hold = HttpService::k_unclaimed_hold;
        while (client->streamed < hold && !client->stopped) std::this_thread::yield();
        if (taker == Taker::nobody) {
            // Dropped at the bound: the transfer held back stops there.
            while (!client->stopped) std::this_thread::yield();
            EXPECT_LE(client->streamed, hold);
            EXPECT_EQ(service->find(rid.get<uint64_t>()), nullptr);
            continue;
        }
        // Held back at the hold, however long nobody comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // After 50 ms streamed still equals the hold exactly: the transfer does not move past it
        // while nobody claims the body.
        EXPECT_EQ(client->streamed, hold);
        if (taker == Taker::read) {
            EXPECT_EQ(t.call("http.fetch_read_body", {{"rid", rid}}),
                      std::make_pair(false, json("the response body is larger than its limit of 16 MiB")));
            while (!client->stopped) std::this_thread::yield();
            // A read past its limit stops the transfer within 2 MiB after the hold.
            EXPECT_LE(client->streamed, hold + (2u << 20));
            continue;
        }
        norvu::test::TempDir dir;
        auto saved = t.call("http.fetch_save_body", save_args(rid, dir.path));
        ASSERT_TRUE(saved.first) << saved.second;
        std::string expected;
        // The save must hold all 40 pieces in order, so the hold lost no bytes; comparing inside
        // EXPECT_TRUE keeps 40 MiB out of a failure message.
        for (std::size_t i = 0; i < 40; ++i) expected += endless_piece(i);
        EXPECT_TRUE(file_text(saved.second["path"]) == expected);
    }
}

TEST(Base64, RoundTripsAndRefusesJunk) {
    using norvu::app::services::base64_decode;
    using norvu::app::services::base64_encode;
    // Lengths 0 to 3 cover every padding case, and the last string holds a NUL and high bytes.
    for (std::string bytes :
         {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\0\xff\x10\x80", 4)}) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    }
    // Four bytes leave one byte over, so the text ends in two '='.
    EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
    // Junk: a length not a multiple of four, a bad character, padding at the start, padding
    // mid-text, three '=', and a space.
    for (const char* junk : {"Zm9", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Z===", "Zm 9v"})
        EXPECT_FALSE(base64_decode(junk)) << junk;
}
