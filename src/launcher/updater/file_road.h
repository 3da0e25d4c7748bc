#pragma once
// How one changed game file comes, chosen while the files are checked: by a patch, when its entry
// lists one from the digest the check found for the local copy; from chunks, when its entry lists
// a chunk index and there is a copy (or a cut ".new") to take chunks from; else whole, going on
// from what its ".new" holds. A patch that fails falls back to chunks, then to the whole file; any
// surprise on the chunk road falls back to the whole download of that file.

#include "common/http.h"
#include "launcher/updater/chunk_plan.h"
#include "launcher/updater/manifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where a file of the game folder waits, fetched and proven, for the commit: "NAME.new".
std::filesystem::path temporary_of(const std::filesystem::path& local);

// A regular file itself, not a link to one: only such a ".new" is taken or gone on from.
bool is_plain_file(const std::filesystem::path& path);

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
    std::uint64_t to_fetch = 0;          // the bytes the road will fetch, its index included
    road_kind taken = road_kind::whole;  // the road the file came by, once fetch_by_road succeeded
};

// `releases_url` ends with "releases/"; `local` is the file's place in the game folder and
// `local_sha256` the digest the check found for it ("" when there is none), which picks a patch
// without reading the copy again. The index's fetch is tried again by `retry`, the run's rule.
file_road plan_road(const std::string& releases_url, const file_entry& file,
                    const std::filesystem::path& local, retry_rule& retry,
                    std::string_view local_sha256 = {});

// Brings `file` to its ".new" by its road; true when it is proven there and on disk, with
// `road.taken` saying how. A patch that failed is dropped from `road` and the file comes by chunks
// or whole; a fall back adds what the next road fetches to the job's total.
bool fetch_by_road(const std::string& releases_url, const file_entry& file,
                   const std::filesystem::path& local, file_road& road, progress_record& progress);
