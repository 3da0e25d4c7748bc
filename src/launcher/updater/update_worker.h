#pragma once
// One update run: patch notes, manifest, self-update, game files and pictures pack, then the
// release's version and a final state. The launcher with its page, the launcher without one,
// torvale-sync and the tests all run this one function; the context says what each has.

#include "launcher/bridge/page_messages.h"
#include "launcher/updater/connection_cost.h"
#include "launcher/updater/retry.h"
#include "launcher/updater/signed_manifest.h"
#include "launcher/updater/sync.h"
#include "launcher/updater/web_page.h"
#include "release/launcher_names.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What a run needs from its caller, filled in before the run starts and only read during it.
struct update_context {
    std::string site_base_url;  // ends in "/"
    // Further sites serving the same release, each ending in "/": asked in this order once the
    // one before is left (updater/site_list.h).
    std::vector<std::string> next_sites;
    std::filesystem::path game_folder;
    std::filesystem::path launcher_path;            // the running executable, for the self-update
    page_message_sink post;                         // every page message of the run; empty: there is no page
    bool fetch_patch_notes = true;                  // false: nothing would show them
    bool self_update = true;                        // false: the launcher never replaces itself
    release_keys keys;                              // set: only a manifest signed by one of them is taken
    std::uint64_t serial_floor = 0;                 // with keys: no manifest below this serial is taken
    retry_figures retry;                            // how a busy server is asked again
    check_depth depth = check_depth::trust_record;  // every_byte: a repair, reading every file
    // Waits before a request is asked again; the run has posted the words as its state first.
    // Empty: no request is asked again.
    retry_waiter wait;
    // The network's own readings (the connection's cost, whether it reaches the internet), asked
    // only when a large update or a web page makes them matter; tests put others in.
    std::function<std::uint32_t()> connection_cost = read_connection_cost;
    std::function<network_verdict()> network = read_network_verdict;
    // On a metered connection, an update larger than this waits for the player, unless the player
    // already said to go ahead (`metered_allowed`).
    std::uint64_t metered_limit = metered_update_limit;
    bool metered_allowed = false;
};

// How a run ended, from which its final state follows.
enum class update_end {
    ready,             // every listed file and the pack are current
    files_failed,      // the manifest came, but some files could not be brought up to date
    no_space,          // the new release does not fit on the game folder's volume; nothing was moved
    files_in_use,      // a file to replace is held by another program; nothing was moved
    no_manifest,       // no manifest came, or what came was none
    manifest_refused,  // a manifest came and was refused (signature, serial, expiry)
    folder_busy,       // another run holds the game folder; nothing was done
    new_launcher,      // a verified launcher waits at launcher_path + ".new" for the swap
    waiting,           // the update waits for the player's word on a metered connection; nothing fetched
};

struct update_result {
    update_end end = update_end::files_failed;
    state_word final_state = state_word::failed;  // the state the run ended with on the page
    std::string failure;                          // why it did not end ready, for the diagnostics
    std::string launcher_sha256;                  // new_launcher: the digest the waiting one was proven by
    std::uint64_t files_fetched_bytes = 0;        // received for the game's files and pack
    std::uint64_t files_replaced_bytes = 0;       // the sizes of the game's files and pack fetched
    std::uint64_t waiting_bytes = 0;              // waiting: the update's size
    std::vector<fetched_file> fetched;            // each game file fetched, its road and bytes
};

// Runs one update on the calling thread and returns when its last message has been posted.
// Never throws: a run that cannot go on ends with a "failed" state.
update_result update_worker(const update_context& context);
