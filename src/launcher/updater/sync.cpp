#include "launcher/updater/sync.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "common/sha256.h"
#include "common/sha256_file.h"
#include "launcher/core/game_start.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/pictures_check.h"
#include "launcher/updater/pictures_fetch.h"
#include "launcher/updater/progress.h"

#include <optional>
#include <vector>

namespace {

// The fetchers find the job through the thread's current_progress; it must not outlive the sync.
class current_job {
public:
    explicit current_job(progress_record& progress) { current_progress = &progress; }
    ~current_job() { current_progress = nullptr; }
    current_job(const current_job&) = delete;
    current_job& operator=(const current_job&) = delete;
};

bool fetch_file(const std::string& releases, const std::filesystem::path& game_folder, const file_entry& file,
                progress_record& progress) {
    report_step(progress, file.name == game_file_name ? "Fetching the game" : "Fetching the game's files");
    const std::filesystem::path local = game_file_path(game_folder, file.name);
    std::filesystem::path temporary = local;
    temporary += ".new";
    // download_file has the bytes on disk before it reports success, so the move never puts an
    // unwritten file in place of a good one.
    if (!download_file(releases + file.path, temporary, file.sha256,
                       file.size_listed ? file.size : unknown_size)) {
        log_line("update: " + file.name + " not fetched: " + last_failure());
        return false;
    }
    if (!replace_file(temporary, local)) {
        log_line("update: " + file.name + " fetched, but the move into place was refused (error " +
                 std::to_string(last_file_error()) + ")");
        return false;
    }
    log_line("update: " + file.name + " fetched");
    return true;
}

bool sync_files(const std::string& site_base_url, const json_value& manifest,
                const std::filesystem::path& game_folder, progress_record& progress) {
    report_step(progress, "Checking your files");
    std::error_code ignored;
    std::filesystem::create_directory(game_folder, ignored);

    std::vector<file_entry> to_fetch;
    std::vector<file_entry> listed = listed_files(manifest);
    std::vector<std::filesystem::path> paths;
    paths.reserve(listed.size());
    for (const file_entry& file : listed) paths.push_back(game_file_path(game_folder, file.name));
    const std::vector<std::string> digests = files_sha256(paths);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (digests[i] == listed[i].sha256) continue;
        progress.total += listed[i].size;
        to_fetch.push_back(std::move(listed[i]));
    }
    log_line("update: " + std::to_string(paths.size()) + " files checked, " +
             std::to_string(to_fetch.size()) + " to fetch");
    const json_value& pictures = manifest.member("windows").member("pictures");
    std::optional<kept_pack_index> pictures_due = check_pictures(pictures, game_folder, progress);

    bool all_current = true;
    const std::string releases = site_base_url + "releases/";
    std::size_t failed = 0;
    for (const file_entry& file : to_fetch) {
        const bool fetched = fetch_file(releases, game_folder, file, progress);
        if (!fetched) ++failed;
        all_current = fetched && all_current;
    }
    log_line("update: " + std::to_string(to_fetch.size() - failed) + " files fetched, " +
             std::to_string(failed) + " failed");
    if (pictures_due) {
        all_current =
            fetch_pictures(site_base_url, pictures, game_folder, progress, std::move(*pictures_due)) &&
            all_current;
    }
    return all_current;
}

}  // namespace

bool sync_game_files(const std::string& site_base_url, const json_value& manifest,
                     const std::filesystem::path& game_folder, progress_callback callback) {
    progress_record progress;
    progress.callback = std::move(callback);
    current_job job(progress);
    bool all_current = false;
    try {
        all_current = sync_files(site_base_url, manifest, game_folder, progress);
    } catch (...) {
        // Out of memory or a path the system cannot represent: the files stay as they were and
        // the run reports the failure like any other.
        all_current = false;
    }
    progress.done = progress.total;
    report_step(progress, all_current ? "Up to date" : "Some files could not be fetched");
    return all_current;
}
