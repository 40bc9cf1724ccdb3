#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/run.hpp"
#include "context/context.hpp"
#include "platform/headless/headless_platform.hpp"

namespace norvu::test {

// A responder that keeps the one answer it gets.
class RecordingResponder : public platform::Responder {
public:
    void resolve(const std::string& json) override { answer(true, json); }
    void reject(const std::string& json) override { answer(false, json); }

    int answers = 0;
    bool ok = false;
    std::string json;

private:
    void answer(bool success, const std::string& text) {
        ++answers;
        ok = success;
        json = text;
    }
};

// An application on the headless platform, its states registered as at
// start-up, its handlers installed as `run` installs them.
struct TestApp {
    TestApp();

    // Sends a request as the page of `label` would and returns its responder.
    std::shared_ptr<RecordingResponder> invoke(const std::string& command, const std::string& args_json = "{}",
                                               const std::string& label = "convert-panel");

    platform::headless::HeadlessPlatform* platform = nullptr;
    std::shared_ptr<app::App> app;
};

}  // namespace norvu::test
