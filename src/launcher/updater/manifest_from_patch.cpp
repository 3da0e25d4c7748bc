/*
 * Rebuilds the site's manifest from the kept copy and a small patch, so that the whole one need
 * not be fetched. The kept copy's digest picks the patch's address; the result is written to a
 * scratch file, read back and handed over unproven. Any failure ends in an empty text, which tells
 * the caller to fetch the whole manifest.
 */
#include "launcher/updater/manifest_from_patch.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "release/launcher_names.h"
#include "release/manifest_limits.h"
#include "release/manifest_patch.h"

namespace {

// Callers build `why` from `last_failure()`, so the clearing has to come after; it keeps a missed
// patch from standing as the run's failure.
site_text give_up(const std::string& why) {
    log_line("update: " + why + "; the whole manifest is fetched");
    clear_failure();
    return {};
}

}  // namespace

site_text manifest_from_patch(const std::string& site_base_url, const std::filesystem::path& game_folder,
                              retry_rule& retry) {
    const kept_body kept = open_kept_body(game_folder, kept_manifest_name);
    if (!kept.file || kept.sha256.empty()) return {};
    const std::string address = site_base_url + "releases/" + manifest_patch_path(kept.sha256);
    std::string patch;
    retry.run("the manifest's patch", [&] {
        patch = fetch_text(address, manifest_max_bytes);
        return !patch.empty();
    });
    if (patch.empty())
        return give_up("no patch to the site's manifest from the kept one (" + last_failure() + ")");

    const std::filesystem::path scratch = temporary_of(game_folder / patched_manifest_name);
    remove_file(scratch);
    bool applied = false;
    {
        // The inner scope closes the scratch file before it is read back and removed; Windows may
        // refuse both while it is open for writing.
        const unique_file out(create_fresh_file(scratch));
        std::FILE* old_manifest = kept.file.get();
        // A short `fread` looks the same at the end of the file as on an error, so `ferror` is
        // asked afterwards. The flush brings out a write that fails only when the buffer is
        // emptied, as on a full disk.
        applied = out &&
                  apply_manifest_patch(
                      [old_manifest](char* into, std::size_t size) {
                          return std::fread(into, 1, size, old_manifest);
                      },
                      patch,
                      [&out](const char* data, std::size_t size) {
                          return std::fwrite(data, 1, size, out.get()) == size;
                      },
                      manifest_max_bytes) &&
                  !std::ferror(old_manifest) && std::fflush(out.get()) == 0;
    }
    std::string body;
    if (applied && !read_whole_file(scratch, body)) applied = false;
    remove_file(scratch);
    if (!applied || body.empty())
        return give_up("the manifest's patch (" + std::to_string(patch.size()) +
                       " bytes) does not apply to the kept manifest (" +
                       (last_failure().empty() ? std::string("it cannot be written") : last_failure()) + ")");
    log_line("update: the manifest came as a patch of " + std::to_string(patch.size()) + " bytes");
    site_text text;
    // Copied here because the next line moves `body` away.
    text.body = body;
    text.fresh = kept_text{site_base_url + "releases/manifest.json", {}, {}, std::move(body)};
    return text;
}
