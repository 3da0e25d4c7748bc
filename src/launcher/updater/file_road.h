#pragma once
// How one changed game file comes to its proven ".new": by a patch, when its entry lists one from
// the digest the check found for the local copy; from chunks, when its entry lists a chunk index
// and there is a copy (or a cut ".new") to take chunks from; else whole, going on from what its
// ".new" holds. A road that cannot bring the file is dropped for the run and the next one taken:
// patch, then chunks, then whole. fetch_by_road is where that is decided, top to bottom.

#include "common/http.h"
#include "launcher/updater/chunk_plan.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/road_end.h"
#include "release/launcher_names.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class retry_rule;

enum class road_kind {
    whole,
    chunks,
    patch
};

// "whole", "chunks", "patch": the road as the log and torvale-sync name it.
const char* road_word(road_kind road);

struct file_road {
    std::optional<patch_entry> patch;    // set: rebuilt from the local copy by this patch
    std::optional<chunk_plan> chunks;    // set: made from chunks (at once, or once the patch failed)
    std::uint64_t to_fetch = 0;          // the bytes the road planned will fetch, its index included
    road_kind taken = road_kind::whole;  // the road of the last attempt
    bool chunks_tried = false;     // an attempt on the chunks was made: the next proves the ".new" again
    bool whole_may_resume = true;  // false until the whole download has started afresh once
};

// `releases_url` ends with "releases/"; `local` is the file's place in the game folder and
// `local_sha256` the digest the check found for it ("" when there is none), which picks a patch
// without reading the copy again. The index's fetch is one request under `retry`, the run's rule.
file_road plan_road(const std::string& releases_url, const file_entry& file,
                    const std::filesystem::path& local, retry_rule& retry, std::string_view local_sha256);

// One attempt of the file's road, going on from what an earlier attempt proved: done when the file
// is proven at its ".new" and on disk, with `road.taken` saying how. A road that gives up is dropped
// from `road` and the next one is taken in the same attempt; the bar's total grows by what the next
// road fetches. try_again keeps the road as it stands for the run's rule to call again.
road_end fetch_by_road(const std::string& releases_url, const file_entry& file,
                       const std::filesystem::path& local, file_road& road, progress_record& progress);
