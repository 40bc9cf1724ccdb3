#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace norvu::core {

// Answers one command request exactly once.
class Reply {
public:
    explicit Reply(std::shared_ptr<platform::Responder> responder) : responder_(std::move(responder)) {}
    void ok(const nlohmann::json& value) const;
    // For records whose keys go in a given order rather than sorted.
    void ok_ordered(const nlohmann::ordered_json& value) const;
    // For a value that is JSON text already: passed on as it is, never
    // parsed and dumped again.
    void ok_json_text(std::string json_text) const;
    // For a value with strings that may be tens of MB, held apart so a road
    // that can carries them unescaped.
    void ok_with_strings(platform::JsonWithStrings value) const { responder_->resolve_with_strings(std::move(value)); }
    void err(const std::string& text) const;
    void err_json(const nlohmann::json& value) const;
    // A result of raw bytes, for a request whose road carries them
    // (takes_bytes); any other gets its bytes in a JSON value instead.
    bool takes_bytes() const { return responder_->takes_bytes(); }
    void ok_bytes(std::string bytes) const { responder_->resolve_bytes(std::move(bytes)); }
    // Bytes still arriving, for a request that takes bytes: passed on as they
    // come where the road can, else answered as ok_bytes once they are all
    // here; a body cut short rejects.
    void ok_stream(std::shared_ptr<platform::BodyStream> body, std::int64_t length) const;

private:
    std::shared_ptr<platform::Responder> responder_;
};

// The error texts of a refused argument and of an unknown command.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string command_not_found_text(std::string_view command);

}  // namespace norvu::core
