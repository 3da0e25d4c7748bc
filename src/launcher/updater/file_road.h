#pragma once
// How one changed game file comes, chosen while the files are checked: from chunks, when its entry
// lists a chunk index and there is a copy (or a cut ".new") to take chunks from; else whole,
// going on from what its ".new" holds. Any surprise on the chunk road falls back to the whole
// download of that file.

#include "common/http.h"
#include "launcher/updater/chunk_plan.h"
#include "launcher/updater/manifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Where a file of the game folder waits, fetched and proven, for the commit: "NAME.new".
std::filesystem::path temporary_of(const std::filesystem::path& local);

// A regular file itself, not a link to one: only such a ".new" is taken or gone on from.
bool is_plain_file(const std::filesystem::path& path);

struct file_road {
    std::optional<chunk_plan> chunks;  // set: made from chunks
    std::uint64_t to_fetch = 0;        // the bytes the road will fetch, its index included
};

// `releases_url` ends with "releases/"; `local` is the file's place in the game folder.
// The index's fetch is tried again by `retry`, the run's rule.
file_road plan_road(const std::string& releases_url, const file_entry& file,
                    const std::filesystem::path& local, retry_rule& retry);

// Brings `file` to its ".new" by its road; true when it is proven there and on disk. A fall back to
// the whole download adds the whole file to the job's total.
bool fetch_by_road(const std::string& releases_url, const file_entry& file,
                   const std::filesystem::path& local, const file_road& road, progress_record& progress);
