#include "launcher/updater/update_worker.h"

#include "common/failure.h"
#include "common/file_lock.h"
#include "common/files.h"
#include "common/http.h"
#include "common/json.h"
#include "common/log.h"
#include "launcher/bridge/size_words.h"
#include "launcher/core/game_start.h"
#include "launcher/updater/disk_space.h"
#include "launcher/updater/end_words.h"
#include "launcher/updater/kept_text.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/self_update.h"
#include "launcher/updater/site_list.h"
#include "launcher/updater/sync.h"

#include <optional>

namespace {

constexpr char sync_failed_text[] = "Some files could not be fetched. Try again.";
constexpr char folder_busy_text[] =
    "The game is being updated by another Torvale. Try again when it is done.";

// The run's last word: the final state on the page and what the caller learns.
update_result end_run(const update_context& context, update_end end, state_word state, const char* doing,
                      std::uint64_t counts, const char* ask = "") {
    post_state(context.post, state, doing, counts, counts, ask);
    update_result result;
    result.end = end;
    result.final_state = state;
    if (end != update_end::ready && end != update_end::new_launcher) result.failure = last_failure();
    return result;
}

// Posts the notes when the site sent a JSON array; an answering site is what tells "nothing
// published yet" from "the world could not be reached" later on.
bool post_patch_notes(const update_context& context) {
    // Asked once, outside the run's retry rule: the notes only dress the page, and a busy server
    // must not hold up the manifest behind them.
    const site_text fetched = fetch_site_text(context.site_base_url + "api/patch_notes", context.game_folder,
                                              kept_notes_name, unknown_size);
    std::u16string notes = notes_message(fetched.body);
    if (!notes.empty()) keep_site_text(context.game_folder, kept_notes_name, fetched);
    if (notes.empty()) {
        const std::string& why = last_failure();
        log_line("update: no patch notes: " + (why.empty() ? std::string("not one JSON array") : why));
        return false;
    }
    if (context.post) context.post(std::move(notes));
    return true;
}

// The page is told why from the one table of such ends.
update_result end_without_manifest(const update_context& context, update_end end, no_manifest_cause cause,
                                   refusal_kind kind) {
    log_line("update: no manifest: " + last_failure());
    std::error_code error;
    const bool game_present = std::filesystem::exists(context.game_folder / game_file_name, error);
    const end_words words = no_manifest_words(cause, kind, game_present);
    const std::uint32_t status = last_failure_status();
    const std::string what = status != 0 ? "the server answered HTTP " + std::to_string(status)
                             : end == update_end::manifest_refused ? "the manifest was refused"
                             : last_failure_transient()            ? "the transfer broke off"
                                                                   : "the site could not be reached";
    log_line(std::string("update: run ended ") + state_word_text(words.state) + ", no manifest: " + what +
             "; the game is " + (game_present ? "on disk" : "not on disk"));
    return end_run(context, end, words.state, words.doing, 0, words.ask);
}

// A run that ends for a cause the player can remove says what to do; the release stays whole.
update_result end_failed(const update_context& context, update_end end, const std::string& words) {
    log_line("update: run ended failed: " + words);
    clear_failure();
    note_failure(words);
    return end_run(context, end, state_word::failed, words.c_str(), 1);
}

std::string in_use_words(const std::string& file) {
    return (file.empty() ? std::string("A file") : file) + " is in use. Close Torvale to finish the update";
}

progress_callback progress_to(const page_message_sink& post) {
    if (!post) return {};
    return [post](const char* doing, std::uint64_t done, std::uint64_t total) {
        post_state(post, state_word::updating, doing, done, total);
    };
}

// How many more bytes the launcher's volume needs for the new launcher (its listed size; none
// listed counts as nothing); 0 when it fits.
std::uint64_t launcher_space_short(const update_context& context, const json_value& manifest) {
    const json_value& size = manifest.member("windows").member("launcher").member("size");
    const std::uint64_t bytes = size.kind == json_kind::number ? byte_count(size.number) : 0;
    return space_short(context.launcher_path.parent_path(), disk_use(bytes));
}

// The run's retries: the page is told of each wait in the state the run is in (checking until the
// game's files are being fetched), the caller waits, and the page is given back what it showed.
retry_rule run_retries(const update_context& context, const retry_figures& figures) {
    if (!context.wait) return retry_rule(figures, {});
    return retry_rule(figures, [&context](std::uint32_t wait_ms, const std::string& words) {
        const progress_record* progress = current_progress;
        const state_word phase = progress ? state_word::updating : state_word::checking;
        const std::uint64_t done = progress ? progress->done : 0;
        const std::uint64_t total = progress ? progress->total : 0;
        post_state(context.post, phase, words.c_str(), done, total);
        context.wait(wait_ms, words);
        post_state(context.post, phase, progress ? progress->doing : "Looking for updates", done, total);
    });
}

// An update held back on a metered connection: the page says its size and asks; the release on
// disk, which nothing touched, may be played meanwhile.
update_result end_waiting(const update_context& context, std::uint64_t bytes) {
    std::error_code error;
    const bool game_present = std::filesystem::exists(context.game_folder / game_file_name, error);
    const std::string words =
        "An update of " + size_words(bytes) +
        " is ready. Your connection is metered: update now, or later on another network.";
    log_line("update: run ended waiting: " + std::to_string(bytes) + " bytes on a metered connection");
    clear_failure();
    note_failure("the update waits for the player on a metered connection");
    post_state(context.post, game_present ? state_word::offline : state_word::failed, words, 0, bytes,
               ask_metered_update);
    update_result result;
    result.end = update_end::waiting;
    result.final_state = game_present ? state_word::offline : state_word::failed;
    result.failure = last_failure();
    result.waiting_bytes = bytes;
    return result;
}

// Whether fetches of `bytes` may start: not when they are many on a metered connection the
// player has not said yes to. The cost is read only when it matters.
fetch_gate metered_gate(const update_context& context) {
    return [&context](std::uint64_t bytes) {
        if (context.metered_allowed || bytes <= context.metered_limit || !context.connection_cost)
            return true;
        return !is_metered(context.connection_cost());
    };
}

// The run's end after the game's files: ready, or why not.
update_result end_of_sync(const update_context& context, const sync_result& synced) {
    switch (synced.end) {
    case sync_end::current:
        log_line("update: run ended ready");
        return end_run(context, update_end::ready, state_word::ready, "Ready to play", 1);
    case sync_end::no_space:
        return end_failed(context, update_end::no_space, space_words(synced.space_short, synced.volume));
    case sync_end::in_use:
        return end_failed(context, update_end::files_in_use, in_use_words(synced.busy_file));
    case sync_end::waiting:
        return end_waiting(context, synced.waiting_bytes);
    case sync_end::files_failed:
        break;
    }
    log_line("update: run ended failed: some files could not be fetched");
    clear_failure();
    note_failure("some files could not be fetched");
    return end_run(context, update_end::files_failed, state_word::failed, sync_failed_text, 1);
}

// Nothing: the site was left, and the run goes on at the next one.
std::optional<update_result> update_files(const update_context& context, const json_value& manifest,
                                          retry_rule& retry) {
    log_line("update: release " + release_version(manifest));
    // The running launcher is read once: whether a new one is due decides both the room it needs
    // and the fetch.
    const bool launcher_wanted = context.self_update && !context.launcher_path.empty() &&
                                 launcher_due(manifest, context.launcher_path);
    if (const std::uint64_t short_by = launcher_wanted ? launcher_space_short(context, manifest) : 0;
        short_by > 0) {
        if (context.post) context.post(build_message(release_version(manifest)));
        return end_failed(context, update_end::no_space,
                          space_words(short_by, volume_name(context.launcher_path.parent_path())));
    }
    if (launcher_wanted && fetch_launcher(context.site_base_url, manifest, context.launcher_path, retry)) {
        log_line("self-update: a new launcher was fetched and verified; asking for the swap");
        update_result result =
            end_run(context, update_end::new_launcher, state_word::checking, "Starting the new launcher", 0);
        result.launcher_sha256 = manifest.member("windows").member("launcher").text_or("sha256", "");
        return result;
    }
    const sync_result synced =
        sync_game_files(context.site_base_url, manifest, context.game_folder, progress_to(context.post),
                        retry, context.depth, metered_gate(context));
    if (context.post) context.post(build_message(release_version(manifest)));
    if (retry.site_left() && synced.end == sync_end::files_failed) return std::nullopt;
    update_result result = end_of_sync(context, synced);
    result.files_fetched_bytes = synced.bytes_fetched;
    result.files_replaced_bytes = synced.bytes_replaced;
    result.fetched = synced.fetched;
    return result;
}

// Whether a manifest fetch that did not end taken leaves the site for the next one.
bool leaves_site(const manifest_fetch& fetched, const retry_rule& retry) {
    // A site behind the player's release is a lagging edge or mirror as often as a replay: the
    // next site may well be current. A web page may be one site's fault; where the network
    // answers for every site, the last one ends the run with the words for it.
    return retry.site_left() || fetched.result == manifest_fetch::web_page ||
           (fetched.result == manifest_fetch::refused && fetched.refusal == refusal_kind::rollback);
}

// The run at the site of `context`; nothing when it leaves the site for the next one.
std::optional<update_result> run_at_site(const update_context& context, bool another_follows,
                                         bool site_answered) {
    json_value manifest;
    retry_rule manifest_retry =
        run_retries(context, site_figures(before_manifest(context.retry), another_follows));
    const manifest_fetch fetched =
        fetch_trusted_manifest(context.site_base_url, context.keys, context.game_folder, context.serial_floor,
                               manifest, manifest_retry);
    if (another_follows && leaves_site(fetched, manifest_retry)) return std::nullopt;
    switch (fetched.result) {
    case manifest_fetch::taken: {
        retry_rule retry = run_retries(context, site_figures(context.retry, another_follows));
        return update_files(context, manifest, retry);
    }
    case manifest_fetch::refused:
        return end_without_manifest(context, update_end::manifest_refused, no_manifest_cause::refused,
                                    fetched.refusal);
    case manifest_fetch::web_page:
        return end_without_manifest(
            context, update_end::no_manifest,
            cause_of_web_page(context.network ? context.network() : network_verdict::unknown),
            refusal_kind::none);
    case manifest_fetch::none:
        break;
    }
    return end_without_manifest(context, update_end::no_manifest, cause_of_missing_manifest(site_answered),
                                refusal_kind::none);
}

update_result run_update(const update_context& context) {
    log_line("update: run started at " + address_for_log(context.site_base_url));
    std::error_code ignored;
    std::filesystem::create_directory(context.game_folder, ignored);
    file_lock folder_lock;
    // Without the lock (another run holds it, or something planted at its name keeps it from being
    // made) the folder is never touched: a run that went on could meet another run's files.
    if (folder_lock.try_lock(context.game_folder / folder_lock_name) != file_lock::result::held) {
        log_line("update: run ended at once: another run is updating the game folder");
        clear_failure();
        note_failure("another run is updating the game folder");
        return end_run(context, update_end::folder_busy, state_word::failed, folder_busy_text, 0);
    }
    post_state(context.post, state_word::checking, "Looking for updates", 0, 0);
    update_context at_site = context;
    bool site_answered = false;
    for (std::size_t next = 0;; ++next) {
        // The notes come from the first site that answers them.
        if (context.fetch_patch_notes && !site_answered) site_answered = post_patch_notes(at_site);
        const bool another_follows = next < context.next_sites.size();
        if (std::optional<update_result> ended = run_at_site(at_site, another_follows, site_answered))
            return *std::move(ended);
        log_site_switch(at_site.site_base_url, context.next_sites[next], last_failure());
        at_site.site_base_url = context.next_sites[next];
    }
}

}  // namespace

update_result update_worker(const update_context& context) {
    try {
        return run_update(context);
    } catch (...) {
        // The window only leaves its busy time on a final state, so one must go out.
        log_line("update: run ended failed: out of memory, or a path the system cannot represent");
        try {
            clear_failure();
            note_failure("out of memory, or a path the system cannot represent");
            return end_run(context, update_end::files_failed, state_word::failed, sync_failed_text, 1);
        } catch (...) {}
        return {};
    }
}
