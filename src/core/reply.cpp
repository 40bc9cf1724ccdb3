#include "core/reply.hpp"

namespace norvu::core {

using nlohmann::json;

void Reply::ok(const json& value) const {
    responder_->resolve(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Reply::ok_ordered(const nlohmann::ordered_json& value) const {
    responder_->resolve(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Reply::ok_json_text(std::string json_text) const { responder_->resolve(json_text); }

void Reply::err(const std::string& text) const { err_json(json(text)); }

void Reply::err_json(const json& value) const {
    responder_->reject(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Reply::ok_stream(std::shared_ptr<platform::BodyStream> body, std::int64_t length) const {
    if (responder_->resolve_stream(body, length)) return;
    body->when_complete([responder = responder_](Result<std::string> whole) {
        if (whole) return responder->resolve_bytes(std::move(*whole));
        responder->reject(json(whole.error()).dump(-1, ' ', false, json::error_handler_t::replace));
    });
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string command_not_found_text(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

}  // namespace norvu::core
