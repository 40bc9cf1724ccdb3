#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "core/app.hpp"
#include "app/run.hpp"
#include "app/services/http_service.hpp"
#include "app/services/store.hpp"
#include "context/context.hpp"
#include "platform/headless/headless_platform.hpp"

namespace norvu::test {

// A responder that keeps the one answer it gets. A task may answer it on its
// own thread while the test polls `answers`: the answer is in place before
// the count says so.
class RecordingResponder : public platform::Responder {
public:
    void resolve(const std::string& json) override { answer(true, json); }
    void reject(const std::string& json) override { answer(false, json); }

    std::atomic<int> answers = 0;
    bool ok = false;
    std::string json;

private:
    void answer(bool success, const std::string& text) {
        ok = success;
        json = text;
        ++answers;
    }
};

// Parameterised test names from a case's `name`: its letters and digits,
// each word capitalised.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
        bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
        upper = false;
    }
    return name;
}

// A responder answered from a worker thread; `wait` blocks for the answer.
class WaitingResponder : public platform::Responder {
public:
    void resolve(const std::string& json) override { answer(true, json); }
    void reject(const std::string& json) override { answer(false, json); }
    std::pair<bool, nlohmann::json> wait();

private:
    void answer(bool ok, const std::string& text);
    std::mutex mutex_;
    std::condition_variable done_;
    bool answered_ = false, ok_ = false;
    std::string text_;
};

// Files this process writes may grow to `bytes` at most while it lives, and
// a write past that fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool in_force() const { return in_force_; }

private:
    unsigned long old_soft_ = 0;
    void (*old_handler_)(int) = nullptr;
    bool in_force_ = false;
};

// A fresh folder under /tmp, removed with everything in it.
struct TempDir {
    explicit TempDir(const std::string& prefix = "norvu-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(path) / name; }
    std::string str() const { return path; }
    // The text of a file in the folder ("" when there is none); writes one.
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& text) const;
    std::string path;
};

// Sets (or with nullptr unsets) an environment variable for a scope and puts
// the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// An application on the headless platform, its states registered as at
// start-up, its handlers installed as `run` installs them.
struct TestApp {
    TestApp();

    // Sends a request as the page of `label` would and returns its responder.
    std::shared_ptr<RecordingResponder> invoke(const std::string& command, const std::string& args_json = "{}",
                                               const std::string& label = "convert-panel");
    // Sends a request as the page of `label` would and waits for its answer.
    std::pair<bool, nlohmann::json> call(const std::string& command, const nlohmann::json& args,
                                         const std::string& label = "convert-panel");

    // The services as the program adds them, from this platform's parts: the
    // store over `folder` with the in-memory keychain; HTTP with the
    // platform's client on the product's scope, without a cookie jar.
    std::shared_ptr<app::services::StoreService> add_store(const std::string& folder);
    std::shared_ptr<app::services::HttpService> add_http();

    platform::headless::HeadlessPlatform* platform = nullptr;
    std::shared_ptr<core::App> app;
};

}  // namespace norvu::test
