#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "windows/main_panel.hpp"
#include "app/pending_update.hpp"
#include "app/updates.hpp"
#include "fixture.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using norvu::updater::compare_versions;
using norvu::updater::parse_public_key;
using norvu::updater::verify_signature;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spill(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int sh(const std::string& command) { return std::system(command.c_str()); }

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A folder for one test: throwaway minisign keys made by the real tool.
struct Workspace {
    norvu::test::TempDir dir{"norvu-update"};
    fs::path root = dir.path;
    // Makes key `name` (name.pub, name.sec) and answers the public key file.
    std::string make_key(const std::string& name) {
        EXPECT_EQ(sh("minisign -G -W -p '" + (root / (name + ".pub")).string() + "' -s '" +
                     (root / (name + ".sec")).string() + "' >/dev/null 2>&1"),
                  0);
        return slurp(root / (name + ".pub"));
    }
    // Signs a file; `legacy` for the plain "Ed" form.
    std::string sign(const fs::path& file, const std::string& key, bool legacy, const std::string& comment = "norvu") {
        fs::path signature = file.string() + ".minisig";
        EXPECT_EQ(
            sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (root / (key + ".sec")).string() +
               "' -m '" + file.string() + "' -x '" + signature.string() + "' -t '" + comment + "' >/dev/null 2>&1"),
            0);
        return slurp(signature);
    }
};

std::string base64(const std::string& text) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        uint32_t chunk = static_cast<uint8_t>(text[i]) << 16;
        if (i + 1 < text.size()) chunk |= static_cast<uint8_t>(text[i + 1]) << 8;
        if (i + 2 < text.size()) chunk |= static_cast<uint8_t>(text[i + 2]);
        out += k_alphabet[(chunk >> 18) & 63];
        out += k_alphabet[(chunk >> 12) & 63];
        out += i + 1 < text.size() ? k_alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < text.size() ? k_alphabet[chunk & 63] : '=';
    }
    return out;
}

// A stand-in update server on 127.0.0.1: path -> status and body.
class StandInServer {
public:
    StandInServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(fd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~StandInServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void route(const std::string& path, int status, std::string body) {
        std::lock_guard<std::mutex> held(mutex_);
        routes_[path] = {status, std::move(body)};
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> held(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            std::pair<int, std::string> answer{404, "not here"};
            {
                std::lock_guard<std::mutex> held(mutex_);
                requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
                if (auto it = routes_.find(path); it != routes_.end()) answer = it->second;
            }
            std::string head = "HTTP/1.1 " + std::to_string(answer.first) +
                               " X\r\nContent-Length: " + std::to_string(answer.second.size()) +
                               "\r\nConnection: close\r\n\r\n";
            std::string whole = head + (answer.first == 204 ? "" : answer.second);
            for (size_t done = 0; done < whole.size();) {
                // A client that gave up early must not take the test down with SIGPIPE.
                ssize_t wrote = send(client, whole.data() + done, whole.size() - done, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                done += static_cast<size_t>(wrote);
            }
            close(client);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> routes_;
    std::vector<std::string> requests_;
};

template <class Done>
bool wait_until(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

}  // namespace

TEST(Minisign, VerifiesBothFormsWithTheirTrustedComment) {
    Workspace ws;
    auto key = parse_public_key(ws.make_key("release"));
    ASSERT_TRUE(key.has_value()) << key.error();
    auto other = parse_public_key(ws.make_key("other"));
    ASSERT_TRUE(other.has_value());
    spill(ws.root / "package", "the package bytes");
    auto message = bytes_of(slurp(ws.root / "package"));

    for (bool legacy : {true, false}) {
        std::string signature = ws.sign(ws.root / "package", "release", legacy, "version 1.0.5");
        EXPECT_TRUE(verify_signature(message, signature, *key).has_value()) << legacy;
        // As the endpoint carries it: the whole file in one line of base64.
        EXPECT_TRUE(verify_signature(message, base64(signature), *key).has_value()) << legacy;

        auto tampered = message;
        tampered[3] ^= 1;
        EXPECT_FALSE(verify_signature(tampered, signature, *key).has_value());
        EXPECT_FALSE(verify_signature(message, signature, *other).has_value()) << "another key";

        std::string comment_changed = signature;
        comment_changed.replace(comment_changed.find("version 1.0.5"), 13, "version 9.9.9");
        EXPECT_FALSE(verify_signature(message, comment_changed, *key).has_value()) << "trusted comment";

        for (size_t keep : {size_t{0}, size_t{40}, signature.find("trusted comment"), signature.size() - 20})
            EXPECT_FALSE(verify_signature(message, signature.substr(0, keep), *key).has_value())
                << "truncated " << keep;
    }
    // The compiled-in key is a well-formed key file.
    EXPECT_TRUE(parse_public_key(norvu::context::generated_context(nullptr).app_config.updater.pubkey).has_value());
    EXPECT_FALSE(parse_public_key("not a key").has_value());
}

TEST(Versions, CompareAsSemanticVersions) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    for (const Case& c :
         {Case{"1.0.5", "1.0.4", 1}, Case{"1.0.4", "1.0.4", 0}, Case{"1.0.3", "1.0.4", -1}, Case{"1.10.0", "1.9.9", 1},
          Case{"v2.0.0", "1.0.4", 1}, Case{"1.0.5-beta.1", "1.0.4", 1}, Case{"1.0.4-beta.1", "1.0.4", -1},
          Case{"1.0.4-beta.2", "1.0.4-beta.10", -1}, Case{"1.0.4-alpha", "1.0.4-1", 1},
          Case{"1.0.4+build.7", "1.0.4", 0}, Case{"1.0", "1.0.4", std::nullopt}, Case{"01.0.4", "1.0.4", std::nullopt},
          Case{"latest", "1.0.4", std::nullopt}})
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(EndpointAnswer, ReadsBothShapesAndRefusesMalformedOnes) {
    auto flat = norvu::updater::read_endpoint_answer(
        R"({"version": "v1.0.5", "notes": "修复", "url": "https://x/p.tar.gz", "signature": "sig"})", "linux",
        "x86_64");
    ASSERT_TRUE(flat.has_value()) << flat.error();
    EXPECT_EQ(flat->version, "1.0.5");
    EXPECT_EQ(flat->url, "https://x/p.tar.gz");
    auto per_target = norvu::updater::read_endpoint_answer(
        R"({"version": "1.0.5", "platforms": {"darwin-x86_64": {"url": "a", "signature": "b"},
            "linux-x86_64": {"url": "c", "signature": "d"}}})",
        "linux", "x86_64");
    ASSERT_TRUE(per_target.has_value()) << per_target.error();
    EXPECT_EQ(per_target->url, "c");
    EXPECT_EQ(per_target->signature, "d");
    for (const char* bad :
         {"", "[]", "{", R"({"url": "a", "signature": "b"})", R"({"version": 105, "url": "a", "signature": "b"})",
          R"({"version": "soon", "url": "a", "signature": "b"})", R"({"version": "1.0.5", "signature": "b"})",
          R"({"version": "1.0.5", "url": "a"})",
          R"({"version": "1.0.5", "platforms": {"darwin-x86_64": {"url": "a", "signature": "b"}}})"})
        EXPECT_FALSE(norvu::updater::read_endpoint_answer(bad, "linux", "x86_64").has_value()) << bad;
}

TEST(EndpointAnswer, FillsThePlaceholders) {
    norvu::updater::UpdaterConfig config;
    config.target = "linux";
    config.arch = "x86_64";
    config.current_version = "1.0.4";
    EXPECT_EQ(
        norvu::updater::fill_endpoint("https://h/api/desktop/update/{{target}}/{{arch}}/{{current_version}}", config),
        "https://h/api/desktop/update/linux/x86_64/1.0.4");
    EXPECT_EQ(norvu::updater::fill_endpoint(
                  "https://h/u/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?v=%7B%7Bcurrent_version%7D%7D", config),
              "https://h/u/linux/x86_64?v=1.0.4");
    // The program's own endpoint: https, this target, this version.
    norvu::test::TestApp app;
    auto service = norvu::app::make_updater_service(*app.app);
    ASSERT_EQ(service->config().endpoints.size(), 1u);
    std::string endpoint = norvu::updater::fill_endpoint(service->config().endpoints[0], service->config());
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/api/desktop/update/linux/x86_64/1.0.4")) << endpoint;
    EXPECT_FALSE(service->config().allow_plain_http);
}

namespace {

// An installed program tree, a newer package of it signed with the release
// key, and the stand-in server that offers it.
struct UpdateFixture {
    Workspace ws;
    StandInServer server;
    norvu::test::TestApp app;
    fs::path tree = ws.root / "opt" / "norvu";
    std::string package;
    std::string signature;

    UpdateFixture() {
        std::string pub = ws.make_key("release");
        ws.make_key("other");
        fs::create_directories(tree);
        write_program(tree, "1.0.4");
        fs::path next = ws.root / "next";
        fs::create_directories(next / "lib");
        write_program(next, "1.0.5");
        spill(next / "lib" / "data.txt", "new data");
        EXPECT_EQ(sh("tar -czf '" + (ws.root / "pkg.tar.gz").string() + "' -C '" + next.string() + "' ."), 0);
        package = slurp(ws.root / "pkg.tar.gz");
        signature = ws.sign(ws.root / "pkg.tar.gz", "release", false);

        norvu::updater::UpdaterConfig config;
        config.endpoints = {server.url("/api/desktop/update/{{target}}/{{arch}}/{{current_version}}")};
        config.pubkey = base64(pub);
        config.current_version = "1.0.4";
        config.arch = "x86_64";
        config.install_dir = tree.string();
        config.executable_name = "NV畅格";
        config.allow_plain_http = true;
        config.timeout_seconds = 10;
        app.app->add_service("updater", std::make_shared<norvu::app::UpdaterService>(config));
        server.route("/pkg.tar.gz", 200, package);
        offer("1.0.5", "/pkg.tar.gz", signature);
    }
    static void write_program(const fs::path& folder, const std::string& version) {
        spill(folder / "NV畅格", "#!/bin/sh\necho " + version + "\n");
        fs::permissions(folder / "NV畅格", fs::perms::owner_all);
    }
    void offer(const std::string& version, const std::string& path, const std::string& sig) {
        server.route(
            "/api/desktop/update/linux/x86_64/1.0.4", 200,
            json{{"version", version}, {"notes", "修复若干问题"}, {"url", server.url(path)}, {"signature", base64(sig)}}
                .dump());
    }
    std::string installed_version() { return slurp(tree / "NV畅格"); }
    std::vector<std::string> siblings() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tree.parent_path())) names.push_back(entry.path().filename());
        return names;
    }
    // Runs install_update and answers its failure text.
    std::string failed_install() {
        auto answer = app.invoke("install_update");
        EXPECT_TRUE(wait_until([&] { return answer->answers == 1; })) << "no answer";
        EXPECT_FALSE(answer->ok);
        return answer->answers ? json::parse(answer->json).get<std::string>() : "";
    }
};

}  // namespace

TEST(InstallUpdate, ReplacesTheTreeAndRestarts) {
    UpdateFixture f;
    testing::internal::CaptureStderr();
    auto answer = f.app.invoke("install_update");
    EXPECT_EQ(answer->answers, 0) << "handed to a task; the dispatcher returns at once";
    ASSERT_TRUE(wait_until([&] { return f.app.platform->exit_code().has_value(); }));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.app.platform->exit_code(), 2147483647);
    EXPECT_EQ(answer->answers, 0) << "a successful install never answers";
    EXPECT_EQ(log, "[updater] 用户确认安装新版本: v1.0.5\n[updater] 新版本 v1.0.5 已安装，准备重启\n");
    EXPECT_EQ(f.installed_version(), "#!/bin/sh\necho 1.0.5\n");
    EXPECT_EQ(slurp(f.tree / "lib" / "data.txt"), "new data");
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"}) << "nothing left beside the tree";
    EXPECT_EQ(norvu::app::take_restart_target(), (f.tree / "NV畅格").string());
    auto requests = f.server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_NE(requests.back().find("Accept: application/octet-stream"), std::string::npos) << requests.back();
}

TEST(InstallUpdate, FailuresLeaveTheOldTree) {
    UpdateFixture f;
    std::string original = f.installed_version();
    auto unchanged = [&] {
        EXPECT_EQ(f.installed_version(), original);
        EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"});
        EXPECT_FALSE(f.app.platform->exit_code().has_value());
    };

    std::string tampered = f.package;
    tampered[tampered.size() / 2] ^= 0x40;
    f.server.route("/tampered.tar.gz", 200, tampered);
    f.offer("1.0.5", "/tampered.tar.gz", f.signature);
    EXPECT_EQ(f.failed_install(), "更新包签名校验失败");
    unchanged();

    f.offer("1.0.5", "/pkg.tar.gz", f.ws.sign(f.ws.root / "pkg.tar.gz", "other", true));
    EXPECT_EQ(f.failed_install(), "签名所用的密钥与更新公钥不符");
    unchanged();

    f.offer("1.0.5", "/pkg.tar.gz", f.signature.substr(0, f.signature.size() / 2));
    EXPECT_EQ(f.failed_install(), "签名格式不正确");
    unchanged();

    f.offer("1.0.5", "/missing.tar.gz", f.signature);
    EXPECT_EQ(f.failed_install(), "下载更新包失败: HTTP 404");
    unchanged();

    // Signed, but not a package of the program.
    spill(f.ws.root / "junk.tar.gz", "not a gzip stream");
    f.server.route("/junk.tar.gz", 200, slurp(f.ws.root / "junk.tar.gz"));
    f.offer("1.0.5", "/junk.tar.gz", f.ws.sign(f.ws.root / "junk.tar.gz", "release", false));
    EXPECT_TRUE(f.failed_install().starts_with("解压更新包失败"));
    unchanged();

    for (const char* version : {"1.0.4", "1.0.3"}) {
        f.offer(version, "/pkg.tar.gz", f.signature);
        EXPECT_EQ(f.failed_install(), "当前已是最新版本") << version;
        unchanged();
    }

    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 200, R"({"version": "1.0.5"})");
    EXPECT_EQ(f.failed_install(), "更新服务器的应答缺少 url");
    unchanged();

    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 503, "busy");
    EXPECT_EQ(f.failed_install(), "更新服务器应答状态 503");
    unchanged();

    // A well-formed offer, but longer than any endpoint answer has a reason to be.
    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 200,
                   json{{"version", "1.0.5"},
                        {"notes", std::string(1024 * 1024, 'x')},
                        {"url", f.server.url("/pkg.tar.gz")},
                        {"signature", base64(f.signature)}}
                       .dump());
    EXPECT_EQ(f.failed_install(), "应答超过 1048576 字节");
    unchanged();
}

TEST(InstallUpdate, APackageIsNotHeldToTheAnswersBound) {
    UpdateFixture f;
    auto updater = norvu::app::build_updater(*f.app.app);
    ASSERT_TRUE(updater.has_value()) << updater.error();
    f.server.route("/big.tar.gz", 200, std::string(3 * 1024 * 1024, 'p'));
    auto package = updater->download({"1.0.5", f.server.url("/big.tar.gz"), "", ""});
    ASSERT_TRUE(package.has_value()) << package.error();
    EXPECT_EQ(package->size(), 3u * 1024 * 1024);
}

TEST(InstallUpdate, TwoInstallsAtOnceLeaveOneWholeTree) {
    UpdateFixture f;
    auto updater = norvu::app::build_updater(*f.app.app);
    ASSERT_TRUE(updater.has_value()) << updater.error();
    auto package = bytes_of(f.package);
    norvu::Result<void> first, second;
    std::thread a([&] { first = updater->install(package); });
    std::thread b([&] { second = updater->install(package); });
    a.join();
    b.join();
    EXPECT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(f.installed_version(), "#!/bin/sh\necho 1.0.5\n");
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"});
}

TEST(UpdateCheck, RemembersAndAnnouncesAFoundVersion) {
    UpdateFixture f;
    ASSERT_TRUE(f.app.platform->create_window(norvu::windows::convert_panel_settings(*f.app.app)).has_value());
    EXPECT_EQ(f.app.invoke("get_pending_update")->json, "null");

    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*f.app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[updater] 发现新版本: v1.0.5，等待用户确认安装\n");
    EXPECT_EQ(f.app.invoke("get_pending_update")->json, "\"1.0.5\"");
    auto events = f.app.platform->window("convert-panel")->state().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "update-available");
    EXPECT_EQ(events[0].payload_json, "\"1.0.5\"");

    // Withdrawn or unreachable later: the found version stays pending.
    f.offer("1.0.4", "/pkg.tar.gz", f.signature);
    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*f.app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[updater] 当前已是最新版本\n");
    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 500, "");
    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*f.app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[updater] 检查更新失败（端点未配置或网络错误）: 更新服务器应答状态 500\n");
    EXPECT_EQ(f.app.invoke("get_pending_update")->json, "\"1.0.5\"");
    EXPECT_EQ(f.app.platform->window("convert-panel")->state().events.size(), 1u);
}

TEST(UpdateCheck, AnUnbuildableUpdaterIsLogged) {
    norvu::test::TestApp app;
    norvu::updater::UpdaterConfig config;
    config.endpoints = {"https://example.invalid/{{target}}"};
    config.pubkey = "garbage";
    config.current_version = "1.0.4";
    app.app->add_service("updater", std::make_shared<norvu::app::UpdaterService>(config));
    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[updater] 获取 updater 失败: 更新公钥格式不正确\n");
    auto answer = app.invoke("install_update");
    ASSERT_TRUE(wait_until([&] { return answer->answers == 1; }));
    EXPECT_EQ(answer->json, "\"更新公钥格式不正确\"");
}
