#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/services/base64.hpp"
#include "app/services/http.hpp"
#include "fixture.hpp"

using nlohmann::json;
using norvu::app::services::HttpService;

namespace {

// Answers every request with the same bytes, or waits to be cancelled.
class FakeClient : public norvu::platform::HttpClient {
public:
    struct Request : norvu::platform::PreparedRequest {
        Request(FakeClient& c, norvu::platform::HttpRequest r) : client(c), request(std::move(r)) {}
        norvu::Result<norvu::platform::HttpResponse> perform(const std::atomic<bool>& cancelled) override {
            if (request.url.find("/hang") != std::string::npos) {
                ++client.hanging;
                while (!cancelled) std::this_thread::yield();
                return norvu::fail("Request canceled");
            }
            client.sent_body = request.body;
            return norvu::platform::HttpResponse{
                200, "OK", request.url, {{"content-type", "application/pdf"}}, client.body};
        }
        // "/gate": the head at once, the body once the gate opens; "/cut":
        // the head and part of the body, then the connection drops.
        norvu::Result<void> stream(const std::atomic<bool>& cancelled,
                                   const norvu::platform::ResponseSink& sink) override {
            bool gated = request.url.find("/gate") != std::string::npos;
            bool cut = request.url.find("/cut") != std::string::npos;
            if (!gated && !cut) return PreparedRequest::stream(cancelled, sink);
            sink.head({200, "OK", request.url, {}, {}});
            if (cut) {
                sink.body(client.body.substr(0, 3));
                return norvu::fail("error sending request: Transferred a partial file");
            }
            client.gate.get_future().wait();
            sink.body(client.body);
            return {};
        }
        FakeClient& client;
        norvu::platform::HttpRequest request;
    };
    norvu::Result<std::unique_ptr<norvu::platform::PreparedRequest>> prepare(norvu::platform::HttpRequest r) override {
        return std::unique_ptr<norvu::platform::PreparedRequest>(std::make_unique<Request>(*this, std::move(r)));
    }
    std::string body;
    std::string sent_body;
    std::atomic<int> hanging{0};
    std::promise<void> gate;
};

// Answers like the bridge's byte GET when a body comes whole.
class BytesResponder : public norvu::platform::Responder {
public:
    void resolve(const std::string& json) override { answer.set_value({true, json}); }
    void reject(const std::string& json) override { answer.set_value({false, json}); }
    bool takes_bytes() const override { return true; }
    void resolve_bytes(std::string bytes) override { answer.set_value({true, std::move(bytes)}); }
    std::promise<std::pair<bool, std::string>> answer;
};

struct HttpApp {
    // With the platform's own client.
    HttpApp() { t.add_http(); }
    explicit HttpApp(std::shared_ptr<norvu::platform::HttpClient> client) {
        t.app->add_service("http", std::make_shared<HttpService>(std::move(client)));
    }
    std::pair<bool, json> call(const std::string& op, const json& args, const std::string& label = "convert-panel") {
        return t.call(op, args, label);
    }
    norvu::test::TestApp t;
};

}  // namespace

TEST(HttpService, RefusesOutOfScopeUrlsBeforeAnythingIsSent) {
    HttpApp app;
    for (const char* url : {"http://www.norvu.cn/v11/x", "https://example.com/", "https://127.0.0.1/",
                            "https://user@www.norvu.cn/", "file:///etc/passwd", "not a url"}) {
        auto [ok, answer] = app.call("http.fetch", {{"url", url}, {"method", "GET"}});
        EXPECT_FALSE(ok) << url;
        EXPECT_EQ(answer, json(std::string("url not allowed on the configured scope: ") + url));
    }
    EXPECT_EQ(app.call("http.fetch", {{"url", "https://example.com/"}}, "intruder"),
              std::make_pair(false, json("Command http.fetch not allowed by ACL")));
    EXPECT_FALSE(app.call("http.fetch", {{"method", "GET"}}).first);
    EXPECT_FALSE(app.call("http.fetch", {{"url", 7}}).first);
    EXPECT_FALSE(app.call("http.fetch_send", {{"rid", 99}}).first);
}

TEST(HttpService, BodiesTravelAsBytesBothWays) {
    auto client = std::make_shared<FakeClient>();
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
    EXPECT_EQ(body.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    client->gate.set_value();
    EXPECT_EQ(body.get(), std::make_pair(true, client->body));
}

TEST(HttpService, ABodyCutShortRejectsOnBothRoads) {
    auto client = std::make_shared<FakeClient>();
    client->body = "0123456789";
    HttpApp app(client);
    const json cut_error = "error sending request: Transferred a partial file";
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

TEST(HttpService, ACancelledSendFails) {
    HttpApp app(std::make_shared<FakeClient>());
    auto [ok, rid] = app.call("http.fetch", {{"url", "https://www.norvu.cn/hang"}});
    ASSERT_TRUE(ok);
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

TEST(Base64, RoundTripsAndRefusesJunk) {
    using norvu::app::services::base64_decode;
    using norvu::app::services::base64_encode;
    for (std::string bytes :
         {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\0\xff\x10\x80", 4)}) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    }
    EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
    for (const char* junk : {"Zm9", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Z===", "Zm 9v"})
        EXPECT_FALSE(base64_decode(junk)) << junk;
}
