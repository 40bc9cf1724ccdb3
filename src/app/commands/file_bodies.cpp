// Bodies of the file commands: saving a downloaded document, the download
// folder, opening and revealing a saved file.

#include <memory>
#include <optional>

#include "app/commands/bodies.hpp"
#include "app/commands/byte_arguments.hpp"
#include "app/commands/opener.hpp"
#include "app/commands/saving.hpp"
#include "app/services/http.hpp"

namespace norvu::app::commands::bodies {
namespace {

std::optional<std::string> optional_text(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Writes `body` into the new file as it arrives and answers once it has
// ended: the saved file, or the error with the file removed again.
void write_arriving(const std::shared_ptr<platform::BodyStream>& body, NewDownload created, const Reply& reply) {
    auto file = std::make_shared<NewDownload>(std::move(created));
    body->drain(
        [file, reply](std::string_view piece) {
            auto wrote = file->file.write({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()});
            if (wrote) return true;
            file->file.discard();
            reply.err(os_error_text(wrote.error()));
            return false;
        },
        [file, reply](Result<void> end) {
            if (!end) {
                file->file.discard();
                return reply.err(end.error());
            }
            if (auto kept = file->file.keep(); !kept) return reply.err(os_error_text(kept.error()));
            reply.ok(json{{"fileName", file->saved.file_name}, {"path", file->saved.path}});
        });
}

Result<NewDownload> create_for(App& app, const json& args) {
    return commands::create_downloaded_file(optional_text(args, "downloadDir"), args.at("fileName").get<std::string>(),
                                            [&app] { return app.platform().download_folder(); });
}

// A body the HTTP service holds for this window, written to the new file as
// it arrives: off the main thread, the file created at once under its free
// name and removed again when the download fails or is cut short.
void save_fetched_body(App& app, const std::string& window_label, uint64_t rid, const json& args, const Reply& reply) {
    auto http = app.service_as<services::HttpService>("http");
    if (!http) return reply.err("no unread response body " + std::to_string(rid));
    auto claimed = http->claim(rid, window_label);
    if (!claimed) return reply.err(claimed.error());
    std::shared_ptr<services::HttpService::Exchange> exchange = std::move(*claimed);
    long status = exchange->status;
    if (status < 200 || status > 299) {
        exchange->body->abandon();
        return reply.err("download failed with status " + std::to_string(status));
    }
    http->pool().post([&app, exchange, reply, args] {
        auto created = create_for(app, args);
        if (!created) {
            exchange->body->abandon();
            return reply.err(created.error());
        }
        write_arriving(exchange->body, std::move(*created), reply);
    });
}

}  // namespace

void save_downloaded_file(App& app, const platform::IpcRequest& request, const json& args, const Reply& reply) {
    const json& value = args.at("bytes");
    if (auto rid = fetched_body_reference(value))
        return save_fetched_body(app, request.window_label, *rid, args, reply);
    if (request.binary && request.binary->stream) {
        // The page's bytes, still arriving: written piece by piece as they come.
        auto created = create_for(app, args);
        if (!created) {
            request.binary->stream->abandon();
            return reply.err(created.error());
        }
        return write_arriving(request.binary->stream, std::move(*created), reply);
    }
    std::vector<uint8_t> copied;
    std::span<const uint8_t> bytes = binary_view(value);
    if (!value.is_binary()) {
        auto read = argument_bytes(value);
        if (!read) return reply.err(read.error());
        copied = std::move(*read);
        bytes = copied;
    }
    auto saved = commands::save_downloaded_file(optional_text(args, "downloadDir"),
                                                args.at("fileName").get<std::string>(), bytes,
                                                [&app] { return app.platform().download_folder(); });
    if (!saved) return reply.err(saved.error());
    reply.ok(json{{"fileName", saved->file_name}, {"path", saved->path}});
}

void select_download_dir(App& app, const json& args, const Reply& reply) {
    std::optional<std::string> start;
    if (auto current = optional_text(args, "currentDir")) {
        std::string trimmed(trim_white_space(*current));
        if (!trimmed.empty()) start = trimmed;
    }
    if (!start) {
        if (auto fallback = app.platform().download_folder()) start = *fallback;
    }
    std::optional<std::string> chosen;
    if (auto* picker = app.platform().folder_picker()) {
        app.platform().run_on_main_thread([&] { chosen = picker->pick_folder(start); });
    }
    reply.ok(chosen ? json(*chosen) : json(nullptr));
}

void get_default_download_dir(App& app, const json&, const Reply& reply) {
    auto folder = app.platform().download_folder();
    if (!folder) return reply.err(folder.error());
    reply.ok(*folder);
}

void open_path(App&, const json& args, const Reply& reply) {
    auto opened = commands::open_path(args.at("path").get<std::string>());
    if (!opened) return reply.err(opened.error());
    reply.ok(nullptr);
}

void reveal_path(App& app, const json& args, const Reply& reply) {
    auto shown = commands::reveal_path(args.at("path").get<std::string>(), app.platform().file_manager());
    if (!shown) return reply.err(shown.error());
    reply.ok(nullptr);
}

}  // namespace norvu::app::commands::bodies
