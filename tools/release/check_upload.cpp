/*
 * Compares a site folder with what a server returns for the same paths. The local manifest is
 * turned into a flat list of stored paths, and each is judged in turn: first by its last byte,
 * then, for a sample, by a stretch from its middle. The local copy is the reference for both size
 * and bytes, so the site folder must stay unchanged during a run. A fault is recorded and the run
 * goes on, so one pass reports them all.
 */
#include "release/check_upload.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/sha256.h"
#include "release/manifest_pair.h"
#include "release/manifest_reader.h"
#include "support/tool_args.h"

#include <algorithm>

namespace {

struct stored_item {
    std::string what;  // "world.pak", "world.pak's chunk index", ...
    std::string path;  // relative to "releases/"
};

std::vector<stored_item> named_items(const manifest_content& content, const std::filesystem::path& releases) {
    std::vector<stored_item> items;
    // Two game files with the same digest share a stored path. It is then listed, asked for and
    // counted twice, so a fault is reported under both names.
    for (const manifest_file& file : content.files) {
        items.push_back({file.name, "files/" + file.sha256});
        if (file.chunks) items.push_back({file.name + "'s chunk index", file.chunks->path});
        for (const manifest_patch& patch : file.patches)
            items.push_back({file.name + "'s patch from " + patch.from.substr(0, 12), patch.path});
    }
    if (content.pictures) items.push_back({"pictures.tpak", "files/" + content.pictures->sha256});
    if (content.launcher) items.push_back({"the launcher", "files/" + content.launcher->sha256});
    // The history entry a launcher asks for when the pair it met was torn at a cache.
    const std::string entry = "manifests/" + std::to_string(content.serial) + ".json";
    items.push_back({"the history entry", entry});
    // An unsigned release has no signature to upload.
    if (std::error_code absent; std::filesystem::exists(releases / utf8_path(entry + ".sig"), absent))
        items.push_back({"the history entry's signature", entry + ".sig"});
    return items;
}

// The bytes `first`..`last` of the answer at `url`, or nothing when it does not give exactly those.
bool remote_range(const std::string& url, std::uint64_t first, std::uint64_t length, std::string& bytes) {
    bytes.clear();
    // The last byte is inclusive: first 1000 and length 500 ask for 1000 to 1499. With length 0
    // that sum would fall before first, so the range is left open instead.
    return fetch_body(url, first, length == 0 ? unknown_size : first + length - 1, length + 1,
                      [&bytes](const char* data, std::size_t size) {
                          bytes.append(data, size);
                          return true;
                      }) &&
           bytes.size() == length;
}

std::string local_range(const std::filesystem::path& path, std::uint64_t first, std::uint64_t length) {
    std::string bytes(length, '\0');
    const unique_file in(open_file(path, "rb"));
    // A failed or short read gives an empty string. The callers compare it with at least one
    // remote byte, so an unreadable local copy shows up as a fault and not as a match.
    if (!in || !seek_to(in.get(), first) || std::fread(bytes.data(), 1, length, in.get()) != length)
        return {};
    return bytes;
}

// Why the path does not answer as uploaded, or "" when it does.
std::string judge(const std::filesystem::path& local, const std::string& url, bool sample) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(local, error);
    if (error) return "not in the site folder either";
    std::string bytes;
    // The failure text is read further down; clearing it keeps an earlier path's reason out of
    // this path's message.
    clear_failure();
    // The last byte, and with an open-ended range nothing after it: the size is the local copy's.
    if (size > 0) {
        std::string tail;
        const bool answered =
            fetch_body(url, size - 1, unknown_size, 1, [&tail](const char* data, std::size_t n) {
                tail.append(data, n);
                return true;
            });
        // Tested before the general mismatch below, since this fault lies in how the server
        // handles ranges and not in the uploaded file.
        if (!answered && last_failure() == "HTTP 200")
            return "the server answers a ranged read with the whole file (HTTP 200); check-upload, and the "
                   "pictures pack's update, need ranges answered with 206";
        if (!answered || tail != local_range(local, size - 1, 1))
            return answered ? "other bytes at its end"
                            : "does not answer with its " + std::to_string(size) + " bytes (" +
                                  last_failure() + ")";
    }
    if (!sample || size == 0) return "";
    const std::uint64_t length = std::min<std::uint64_t>(size, 65536);
    // The window is centred: a file of 1000000 bytes is read from 467232 to 532767, and one of
    // 65536 bytes or fewer is read whole.
    const std::uint64_t first = (size - length) / 2;
    if (!remote_range(url, first, length, bytes)) return "a ranged read of it fails (" + last_failure() + ")";
    if (sha256_hex(bytes) != sha256_hex(local_range(local, first, length))) return "holds other bytes";
    return "";
}

}  // namespace

upload_check check_upload(const std::filesystem::path& site_folder, const std::string& url,
                          const std::function<void(const std::string&)>& progress) {
    upload_check result;
    const std::filesystem::path releases = site_folder / "play" / "releases";
    std::string body;
    manifest_content content;
    // A manifest that cannot be read leaves the problem empty, while one that cannot be parsed
    // brings the reader's reason, which is added after the path.
    if (!read_whole_file(releases / "manifest.json", body) ||
        !read_manifest_content(body, content, result.problem)) {
        result.problem = "cannot read " + path_utf8(releases / "manifest.json") +
                         (result.problem.empty() ? "" : ": " + result.problem);
        return result;
    }
    const std::vector<stored_item> items = named_items(content, releases);
    // Every path by its size, one in eight (and the history entry) by its bytes too.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const stored_item& item = items[i];
        if (progress) progress(item.path);
        // Items 0, 8, 16 and so on are sampled by position. The prefix also matches the history
        // entry's signature, so both are sampled wherever they fall in the list.
        const bool sample = i % 8 == 0 || item.path.starts_with("manifests/");
        const std::string fault =
            judge(releases / utf8_path(item.path), url + "releases/" + item.path, sample);
        ++result.checked;
        // A sampled path with a fault counts as checked and missing, but not as sampled.
        if (sample && fault.empty()) ++result.sampled;
        if (!fault.empty()) result.missing.push_back(item.what + " (releases/" + item.path + "): " + fault);
    }
    return result;
}
