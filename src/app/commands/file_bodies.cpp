// Bodies of the file commands: saving a downloaded document, the download
// folder, opening and revealing a saved file.

#include <atomic>
#include <memory>
#include <optional>

#include "app/commands/bodies.hpp"
#include "app/commands/byte_arguments.hpp"
#include "app/commands/opener.hpp"
#include "app/commands/saving.hpp"
#include "app/services/task_queue.hpp"

namespace norvu::app::commands::bodies {
namespace {

std::optional<std::string> optional_text(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// One save of bytes that are still arriving. Its writes run in order on a
// thread of their own, so whoever hands the bytes on (the main thread reading
// a page's POST, a transfer) goes on reading while a piece is written; at
// most about `k_save_backlog` wait for the disk, and past that the one
// handing them on is held back.
struct ArrivingSave {
    ArrivingSave(NewDownload created, Reply reply) : created(std::move(created)), reply(std::move(reply)) {}
    NewDownload created;
    Reply reply;
    std::atomic<bool> failed{false};  // answered with a write error
};

constexpr std::size_t k_save_backlog = 8u << 20;

std::string record_of(App& app) { return unfinished_saves_record(app.context().app_config.identifier); }

}  // namespace

void write_arriving(const std::shared_ptr<platform::BodyStream>& body, NewDownload created, const Reply& reply) {
    auto save = std::make_shared<ArrivingSave>(std::move(created), reply);
    auto writer = std::make_shared<services::TaskQueue>(1);
    std::weak_ptr<platform::BodyStream> stream = body;
    body->drain(
        [save, writer, stream](std::string_view piece) {
            if (save->failed) return false;
            writer->post([save, stream, bytes = std::string(piece)] {
                if (!save->failed) {
                    auto wrote = save->created.file.write(
                        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
                    if (!wrote) {
                        save->failed = true;
                        save->created.file.discard();
                        save->reply.err(os_error_text(wrote.error()));
                    }
                }
                if (auto body = stream.lock()) body->written(bytes.size());
            });
            return true;
        },
        [save, writer](Result<void> end) {
            // The last task holds the writer too, so it never has to wait for itself.
            writer->post([save, writer, end = std::move(end)] {
                if (save->failed) return;
                if (!end) {
                    save->created.file.discard();
                    return save->reply.err(end.error());
                }
                auto saved = save->created.publish();
                if (!saved) return save->reply.err(saved.error());
                save->reply.ok(json{{"fileName", saved->file_name}, {"path", saved->path}});
            });
        },
        k_save_backlog);
}

Result<NewDownload> create_download(App& app, const json& args) {
    return commands::create_downloaded_file(
        optional_text(args, "downloadDir"), args.at("fileName").get<std::string>(),
        [&app] { return app.platform().download_folder(); }, record_of(app));
}

void save_downloaded_file(App& app, const platform::IpcRequest& request, const json& args, const Reply& reply) {
    const json& value = args.at("bytes");
    if (request.binary && request.binary->stream) {
        // The page's bytes, still arriving: written piece by piece as they come.
        auto created = create_download(app, args);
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
    auto saved = commands::save_downloaded_file(
        optional_text(args, "downloadDir"), args.at("fileName").get<std::string>(), bytes,
        [&app] { return app.platform().download_folder(); }, record_of(app));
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

// The opener may run until the viewer it started is closed: both answer
// when it ends, from the thread that waited for it.
Opened answering(const Reply& reply) {
    return [reply](Result<void> opened) {
        if (!opened) return reply.err(opened.error());
        reply.ok(nullptr);
    };
}

void open_path(App&, const json& args, const Reply& reply) {
    commands::open_path(args.at("path").get<std::string>(), answering(reply));
}

void reveal_path(App& app, const json& args, const Reply& reply) {
    commands::reveal_path(args.at("path").get<std::string>(), app.platform().file_manager(), answering(reply));
}

}  // namespace norvu::app::commands::bodies
