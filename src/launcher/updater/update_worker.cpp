#include "launcher/updater/update_worker.h"

#include "common/files.h"
#include "common/http.h"
#include "common/json.h"
#include "common/log.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/self_update.h"
#include "launcher/updater/sync.h"

namespace {

constexpr char sync_failed_text[] = "Some files could not be fetched. Try again.";
constexpr char folder_busy_text[] =
    "The game is being updated by another Torvale. Try again when it is done.";
constexpr char not_published_text[] = "No version of the game has been published yet. Try again in a while.";

void post(const update_context& context, std::u16string message) {
    if (context.post) context.post(std::move(message));
}

// Posts the notes when the site sent a JSON array; an answering site is what tells "nothing
// published yet" from "the world could not be reached" later on.
bool post_patch_notes(const update_context& context) {
    std::u16string notes = notes_message(fetch_text(context.site_base_url + "api/patch_notes"));
    if (notes.empty()) {
        const std::string why = last_fetch_failure();
        log_line("update: no patch notes: " + (why.empty() ? std::string("not one JSON array") : why));
        return false;
    }
    post(context, std::move(notes));
    return true;
}

void post_without_manifest(const update_context& context, bool site_answered) {
    std::error_code error;
    const bool game_present = std::filesystem::exists(context.game_folder / "torvale3d.exe", error);
    const state_word state = game_present ? state_word::offline : state_word::failed;
    log_line(std::string("update: run ended ") + state_word_text(state) + ", no manifest; the game is " +
             (game_present ? "on disk" : "not on disk"));
    const char* doing = site_answered  ? not_published_text
                        : game_present ? "The world could not be reached to look for updates."
                                       : "The world could not be reached.";
    post_state(context.post, state, doing, 0, 0);
}

bool new_launcher_waits(const update_context& context, const json_value& manifest) {
    return context.self_update && !context.launcher_path.empty() &&
           self_update(context.site_base_url, manifest, context.launcher_path);
}

void run_update(const update_context& context, update_result& result) {
    log_line("update: run started at " + context.site_base_url);
    std::error_code ignored;
    std::filesystem::create_directory(context.game_folder, ignored);
    file_lock folder_lock;
    // Without the lock (another run holds it, or something planted at its name keeps it from being
    // made) the folder is never touched: a run that went on could meet another run's files.
    if (folder_lock.try_lock(context.game_folder / update_lock_name) != file_lock::result::held) {
        log_line("update: run ended at once: another run is updating the game folder");
        if (context.folder_busy) context.folder_busy();
        post_state(context.post, state_word::failed, folder_busy_text, 0, 0);
        return;
    }
    post_state(context.post, state_word::checking, "Looking for updates", 0, 0);
    const bool site_answered = post_patch_notes(context);

    json_value manifest;
    if (!fetch_trusted_manifest(context.site_base_url, context.keys, context.game_folder, manifest,
                                result.manifest_refusal)) {
        log_line("update: no manifest: " + no_manifest_reason(result.manifest_refusal));
        post_without_manifest(context, site_answered);
        return;
    }
    log_line("update: release " + release_version(manifest));
    if (new_launcher_waits(context, manifest)) {
        log_line("self-update: a new launcher was fetched and verified; asking for the swap");
        post_state(context.post, state_word::checking, "Starting the new launcher", 0, 0);
        if (context.replace_launcher_requested) context.replace_launcher_requested();
        return;
    }
    page_message_sink progress_sink = context.post;
    const bool synced = sync_game_files(context.site_base_url, manifest, context.game_folder, report_progress,
                                        &progress_sink);
    post(context, build_message(release_version(manifest)));
    log_line(synced ? "update: run ended ready"
                    : "update: run ended failed: some files could not be fetched");
    if (synced) {
        post_state(context.post, state_word::ready, "Ready to play", 1, 1);
    } else {
        post_state(context.post, state_word::failed, sync_failed_text, 1, 1);
    }
}

}  // namespace

update_result update_worker(const update_context& context) {
    update_result result;
    try {
        run_update(context, result);
    } catch (...) {
        // The window only leaves its busy time on a final state, so one must go out.
        log_line("update: run ended failed: out of memory, or a path the system cannot represent");
        try {
            post_state(context.post, state_word::failed, sync_failed_text, 1, 1);
        } catch (...) {}
    }
    return result;
}

void report_progress(void* user, const char* doing, std::uint64_t done, std::uint64_t total) {
    if (const auto* sink = static_cast<const page_message_sink*>(user)) {
        post_state(*sink, state_word::updating, doing, done, total);
    }
}
