/*
 * Hashes the stored files a manifest lists and reports those whose bytes differ from the listed
 * digest. The public function parses the body and sends the entries of windows.files, then the
 * pictures and the launcher, through the same check_digest, which appends to a shared vector.
 */
#include "common/json.h"
#include "common/sha256_file.h"
#include "release/lint.h"
#include "release/lint_paths.h"
#include "support/tool_args.h"

namespace {

void check_digest(const json_value& entry, const std::string& where, const std::filesystem::path& releases,
                  std::vector<std::string>& findings) {
    const json_value& path = entry.member("path");
    const std::string listed = entry.text_or("sha256", "");
    // With no digest listed there is nothing to compare. Because listed is not empty from here on,
    // the empty result of a failed hash can never pass as a match.
    if (path.kind != json_kind::string || !local_path(path.text) || listed.empty()) return;
    const std::filesystem::path stored = releases / utf8_path(path.text);
    // An absent file must be told apart first: file_sha256 would otherwise make it look like a
    // stored file that is unreadable.
    if (std::error_code absent; !std::filesystem::exists(stored, absent)) return;
    const std::string digest = file_sha256(stored);
    if (digest == listed) return;
    findings.push_back(where + ".sha256: the stored file " + path.text + " holds other bytes (" +
                       (digest.empty() ? std::string("unreadable") : "digest " + digest) +
                       "): every launcher refuses it and cannot finish its update");
}

}  // namespace

std::vector<std::string> lint_stored_digests(std::string_view body,
                                             const std::filesystem::path& releases_folder) {
    std::vector<std::string> findings;
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest)) return findings;
    const json_value& windows = manifest.member("windows");
    const json_value& files = windows.member("files");
    for (std::size_t i = 0; i < files.items.size(); ++i)
        check_digest(files.items[i], "windows.files[" + std::to_string(i) + "]", releases_folder, findings);
    check_digest(windows.member("pictures"), "windows.pictures", releases_folder, findings);
    check_digest(windows.member("launcher"), "windows.launcher", releases_folder, findings);
    return findings;
}
