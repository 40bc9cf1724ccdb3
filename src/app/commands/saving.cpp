/*
 * Chooses and creates the download folder, makes an unnamed file in it, writes the bytes and links
 * the file under the first free name. create_downloaded_file sets up a NewDownload. publish walks
 * name_candidate from n = 0 upward, calling NewFile::publish until a name is not yet taken.
 * save_downloaded_file is the two with a write between them, and system errors reach the caller
 * through os_error_text.
 */
#include "app/commands/saving.hpp"

#include <cerrno>
#include <cstring>

#include "core/text.hpp"
#include "platform/dirs.hpp"
#include "platform/new_file.hpp"

namespace norvu::app::commands {
namespace {

constexpr std::string_view k_default_stem = "NV畅格";

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
std::string_view cut_utf8(std::string_view text, size_t limit) {
    // Backs up from limit over UTF-8 continuation bytes (10xxxxxx), so the cut falls before a lead
    // byte. Cutting "aé" (61 C3 A9) at 2 backs off to 1 and keeps "a".
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string os_error_text(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

std::string requested_name(std::string_view file_name) {
    while (!file_name.empty() && file_name.back() == '/') file_name.remove_suffix(1);
    // NUL counts as a separator, hence the two-character view: "a/b/" gives "b" and "x\0y" gives
    // "y".
    size_t cut = file_name.find_last_of(std::string_view("/\0", 2));
    if (cut != std::string_view::npos) file_name.remove_prefix(cut + 1);
    return std::string(file_name);
}

std::optional<std::string> name_candidate(std::string_view name, uint64_t n, size_t name_limit) {
    // Empty, "." and ".." have no n = 0 candidate, and their numbered forms use k_default_stem
    // with no extension.
    bool unnamed = name.empty() || name == "." || name == "..";
    if (n == 0 && unnamed) return std::nullopt;

    std::string_view stem = unnamed ? k_default_stem : name;
    std::string_view extension;
    if (!unnamed) {
        size_t dot = name.rfind('.');
        // dot != 0 keeps a leading-dot name such as ".profile" whole as its stem, with no
        // extension.
        if (dot != std::string_view::npos && dot != 0) {
            stem = name.substr(0, dot);
            extension = name.substr(dot + 1);
        }
    }
    // "report.pdf" at n = 0 within the limit comes back unchanged; at n = 2 it becomes "report
    // (2).pdf".
    if (n == 0 && name.size() <= name_limit) return std::string(name);

    std::string suffix = n == 0 ? "" : " (" + std::to_string(n) + ")";
    // The plain name keeps its dot even before an empty extension ("memo.").
    bool dotted = n == 0 ? name.size() > stem.size() : !extension.empty();
    std::string tail = suffix + (dotted ? "." + std::string(extension) : "");
    // When the suffix and extension alone fill the limit, stem plus tail is cut from its end,
    // which may cut into the extension.
    if (tail.size() >= name_limit) {
        // An extension too long to keep: shorten the whole name instead.
        std::string whole = std::string(stem) + tail;
        std::string_view cut = cut_utf8(whole, name_limit);
        if (cut.empty()) return std::nullopt;
        return std::string(cut);
    }
    // With a limit of 12, "longreport.pdf" at n = 1 has the 8-byte tail " (1).pdf", so the stem is
    // cut to 4 bytes: "long (1).pdf".
    std::string_view kept = cut_utf8(stem, name_limit - tail.size());
    if (kept.empty()) return std::nullopt;
    return std::string(kept) + tail;
}

Result<NewDownload> create_downloaded_file(const std::optional<std::string>& download_dir, std::string_view file_name,
                                           const DefaultFolder& default_folder, const std::string& record) {
    // An absent or blank download_dir means the default folder. A folder not starting with '/' is
    // refused before anything is created.
    std::string folder = download_dir ? std::string(trim_white_space(*download_dir)) : "";
    if (folder.empty()) {
        folder = NORVU_TRY(default_folder ? default_folder() : fail("unknown path"));
    } else if (folder.front() != '/') {
        return fail(k_relative_folder_text);
    }
    // Parent folders are created first, then the unnamed file inside the folder.
    if (auto made = platform::create_folders(folder); !made) return fail(os_error_text(made.error()));
    auto created = platform::NewFile::create(folder, record);
    if (!created) return fail(os_error_text(created.error()));
    return NewDownload{folder, requested_name(file_name), std::move(*created)};
}

Result<SavedFile> NewDownload::publish() {
    size_t limit = platform::name_limit(folder);
    for (uint64_t n = 0;; ++n) {
        auto candidate = name_candidate(name, n, limit);
        if (!candidate) {
            // For an unnamed request, n = 0 gives none and the loop moves to the numbered forms. A
            // none after that means even the shortest form does not fit.
            if (n == 0) continue;
            file.discard();
            return fail(os_error_text(ENAMETOOLONG));
        }
        // Linked, never moved over: a name someone took meanwhile (a dangling
        // link too) stays theirs, and the save goes on to the next number.
        auto published = file.publish(*candidate);
        // A taken name moves on to the next number; any other error drops the file.
        if (!published && published.error() == EEXIST) continue;
        if (!published) {
            file.discard();
            return fail(os_error_text(published.error()));
        }
        return SavedFile{*candidate, join(folder, *candidate)};
    }
}

Result<SavedFile> save_downloaded_file(const std::optional<std::string>& download_dir, std::string_view file_name,
                                       std::span<const uint8_t> bytes, const DefaultFolder& default_folder,
                                       const std::string& record) {
    auto created = NORVU_TRY(create_downloaded_file(download_dir, file_name, default_folder, record));
    if (auto wrote = created.file.write(bytes); !wrote) return fail(os_error_text(wrote.error()));
    return created.publish();
}

std::string unfinished_saves_record(const std::string& identifier) {
    auto data = platform::data_home();
    // The record is empty when data_home fails.
    return data ? *data + "/" + identifier + "/unfinished-saves" : std::string();
}

}  // namespace norvu::app::commands
