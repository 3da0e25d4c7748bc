#pragma once
// One update run: patch notes, manifest, self-update, game files and pictures pack, then the
// release's version and a final state. Everything it has to say leaves through `post`.

#include "launcher/bridge/page_messages.h"
#include "launcher/updater/signed_manifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// What a run needs from the launcher, filled in before the run starts and only read during it.
struct update_context {
    std::string site_base_url;  // ends in "/"
    std::filesystem::path game_folder;
    std::filesystem::path launcher_path;               // the running executable (self-update)
    page_message_sink post;                            // receives every page message of the run
    std::function<void()> replace_launcher_requested;  // a verified launcher waits at launcher_path + ".new"
    bool self_update = true;                           // false: the launcher never replaces itself
    std::function<void()> folder_busy;                 // the run ended at once: another run holds the folder
    release_keys keys;                                 // set: only a manifest signed by one of them is taken
};

// What a run leaves for the diagnostics.
struct update_result {
    std::string manifest_refusal;  // why the site's manifest was refused; "" when it was taken or none came
};

// The file in the game folder that one update run holds for its whole length, so that no second
// run (another launcher, torvale-sync) writes the same temporary files at the same time.
inline constexpr char update_lock_name[] = "torvale.lock";

// Runs one update on the calling thread and returns when its last message has been posted.
// Never throws: a run that cannot go on ends with a "failed" state.
update_result update_worker(const update_context& context);

// The progress callback of the run's game file sync: every report becomes an "updating" state.
// `user` is the run's page_message_sink.
void report_progress(void* user, const char* doing, std::uint64_t done, std::uint64_t total);
