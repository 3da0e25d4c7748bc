/*
 * Compares listed sizes with the sizes on disk, and defines local_path, the test the linter
 * applies to manifest paths before following them. The public function runs check_entry over each
 * file entry, its chunk index and the launcher; reading sizes needs no file content.
 */
#include "common/json.h"
#include "release/lint.h"
#include "release/lint_paths.h"
#include "support/tool_args.h"

bool local_path(const std::string& path) {
    // Both slashes are tested by hand so that the answer for a leading one does not depend on the
    // platform's path rules.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find("://") != std::string::npos)
        return false;
    const std::filesystem::path relative = utf8_path(path);
    // Catches a drive such as "C:file", which has no leading slash yet would replace the releases
    // folder when joined to it.
    if (relative.has_root_name() || relative.has_root_directory()) return false;
    // Compared part by part, so "a..b/c" passes while "a/../b" is refused.
    for (const std::filesystem::path& part : relative)
        if (part == "..") return false;
    return true;
}

namespace {

void check_entry(const json_value& entry, const std::string& where, const std::filesystem::path& releases,
                 std::vector<std::string>& findings) {
    const json_value& path = entry.member("path");
    const json_value& size = entry.member("size");
    if (path.kind != json_kind::string || !local_path(path.text) || size.kind != json_kind::number) return;
    std::error_code error;
    const std::uintmax_t actual = std::filesystem::file_size(releases / utf8_path(path.text), error);
    // A file that is not there sets the error and is passed over. Sizes are compared as doubles
    // because that is how JSON numbers arrive.
    if (error || static_cast<double>(actual) == size.number) return;
    findings.push_back(where + ".size: the stored file holds " + std::to_string(actual) +
                       " bytes: the launcher refuses the download or stops it short");
}

}  // namespace

std::vector<std::string> lint_stored_sizes(std::string_view body,
                                           const std::filesystem::path& releases_folder) {
    std::vector<std::string> findings;
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest)) return findings;
    const json_value& windows = manifest.member("windows");
    const json_value& files = windows.member("files");
    for (std::size_t i = 0; i < files.items.size(); ++i) {
        const std::string where = "windows.files[" + std::to_string(i) + "]";
        check_entry(files.items[i], where, releases_folder, findings);
        check_entry(files.items[i].member("chunks"), where + ".chunks", releases_folder, findings);
    }
    check_entry(windows.member("launcher"), "windows.launcher", releases_folder, findings);
    return findings;
}
