#include "launcher/updater/self_update.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "common/sha256.h"
#include "common/sha256_file.h"
#include "launcher/updater/manifest.h"
#include "release/launcher_names.h"

#include <set>

namespace {

// Digests of launcher releases whose swap failed. Written only by swap_launcher on the window
// thread while no run is under way and read by runs started after that, so it needs no lock.
std::set<std::string, std::less<>>& refused_releases() {
    static std::set<std::string, std::less<>> refused;
    return refused;
}

// The most a launcher download may bring: the size the manifest lists, or for an entry without one
// (sites published before the tools wrote it) a cap far above any launcher, so that a site can
// still never fill the disk through it.
std::uint64_t launcher_size_bound(const json_value& launcher) {
    const json_value& size = launcher.member("size");
    return size.kind == json_kind::number ? byte_count(size.number) : unlisted_launcher_cap;
}

}  // namespace

bool launcher_due(const json_value& manifest, const std::filesystem::path& launcher_path) {
    const std::string wanted = manifest.member("windows").member("launcher").text_or("sha256", "");
    return !wanted.empty() && !launcher_release_refused(wanted) && file_sha256(launcher_path) != wanted;
}

bool fetch_launcher(const std::string& site_base_url, const json_value& manifest,
                    const std::filesystem::path& launcher_path, retry_rule& retry) {
    const json_value& launcher = manifest.member("windows").member("launcher");
    const std::string wanted = launcher.text_or("sha256", "");
    const std::string address = site_base_url + "releases/" + launcher.text_or("path", "");
    if (retry.run("the new launcher", [&] {
            return download_file(address, temporary_of(launcher_path), wanted, launcher_size_bound(launcher));
        }))
        return true;
    log_line("self-update: the new launcher could not be fetched: " + last_failure());
    return false;
}

bool swap_launcher(const std::filesystem::path& launcher, std::string_view expected_sha256,
                   const std::function<bool(const std::filesystem::path&)>& start) {
    const std::filesystem::path old = retired_of(launcher);
    const std::filesystem::path fresh = temporary_of(launcher);
    // Taken before anything moves: after a failed start the file is gone.
    const std::string release = file_sha256(fresh);
    if (release != expected_sha256) {
        log_line("self-update: swap refused, the new launcher on disk is not the one that was verified");
        remove_file(fresh);
        return false;
    }
    const auto refuse = [&release] {
        if (!release.empty()) refused_releases().insert(release);
        return false;
    };
    remove_file(old);
    // Nothing has moved yet, so nothing is put back: a leftover ".old" that could not be deleted
    // must not replace the running launcher.
    if (!replace_file(launcher, old)) {
        log_line("self-update: swap refused, the running launcher could not be moved aside (error " +
                 std::to_string(last_file_error()) + ")");
        return refuse();
    }
    if (!replace_file(fresh, launcher)) {
        log_line("self-update: swap refused, the new launcher could not be moved in (error " +
                 std::to_string(last_file_error()) + "); the old one is put back");
    } else if (start(launcher)) {
        log_line("self-update: swapped in and started the new launcher");
        return true;
    } else {
        log_line("self-update: the new launcher did not start; the old one is put back, and this release is "
                 "not tried again until the launcher starts anew");
    }
    replace_file(old, launcher);
    return refuse();
}

bool launcher_release_refused(std::string_view sha256) {
    return refused_releases().find(sha256) != refused_releases().end();
}
