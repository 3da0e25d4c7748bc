#include "launcher/updater/file_road.h"

#include "common/failure.h"
#include "common/log.h"
#include "launcher/bridge/size_words.h"
#include "launcher/updater/chunk_assembly.h"
#include "launcher/updater/patch_road.h"
#include "launcher/updater/resume.h"
#include "launcher/updater/retry.h"

#include <utility>

const char* road_word(road_kind road) {
    switch (road) {
    case road_kind::patch:
        return "patch";
    case road_kind::chunks:
        return "chunks";
    case road_kind::whole:
        break;
    }
    return "whole";
}

namespace {

// The road without a patch: from chunks when the entry lists an index that can be used and there
// is a copy (or a cut ".new") to take chunks from, else whole from what the ".new" holds.
file_road chunks_or_whole(const std::string& releases_url, const file_entry& file,
                          const std::filesystem::path& local, retry_rule& retry) {
    file_road road;
    const std::filesystem::path temporary = temporary_of(local);
    // Without a copy or a cut ".new" every chunk would be fetched: the index would only add to it.
    if (!file.chunks.path.empty() && (is_plain_file(local) || is_plain_file(temporary))) {
        road.chunks = plan_chunks(releases_url + file.chunks.path, file, local, temporary, retry);
        if (road.chunks) {
            road.to_fetch = file.chunks.size + road.chunks->to_fetch;
            return road;
        }
        log_line("update: " + file.name + ": its chunk index cannot be used (" + last_failure() +
                 "); it is fetched whole");
    }
    // An entry without a size says nothing of what will come: the bar counts it as it arrives.
    road.to_fetch = file.size_listed ? file.size - resumable_length(file, temporary) : 0;
    return road;
}

// Drops the road that gave up for the next one: after the patch, the chunks or the whole file as
// they would have been planned without it; after the chunks, the whole file from its start, since
// their ".new" may hold a part that did not match. The one place the bar's total grows once the
// run has planned: by what the next road fetches.
void fall_back(const std::string& releases_url, const file_entry& file, const std::filesystem::path& local,
               file_road& road, progress_record& progress) {
    std::uint64_t next_fetches = file.size_listed ? file.size : 0;
    if (road.patch) {
        road.patch.reset();
        // The index is asked once, without the run's rule: a busy server does not hold up a file
        // that can still come whole.
        file_road next = chunks_or_whole(releases_url, file, local, single_attempt());
        road.chunks = std::move(next.chunks);
        next_fetches = next.to_fetch;
        log_line("update: " + file.name +
                 (road.chunks ? ": it is made from chunks" : ": it is fetched whole"));
    } else {
        road.chunks.reset();
        road.whole_may_resume = false;
    }
    progress.total += next_fetches;
    clear_failure();
}

}  // namespace

file_road plan_road(const std::string& releases_url, const file_entry& file,
                    const std::filesystem::path& local, retry_rule& retry, std::string_view local_sha256) {
    if (const patch_entry* patch = patch_from(file, local_sha256); patch && is_plain_file(local)) {
        // The index is fetched only if the patch fails: the patch road needs nothing else.
        file_road road;
        road.patch = *patch;
        road.to_fetch = patch->size;
        return road;
    }
    return chunks_or_whole(releases_url, file, local, retry);
}

road_end fetch_by_road(const std::string& releases_url, const file_entry& file,
                       const std::filesystem::path& local, file_road& road, progress_record& progress) {
    const std::string url = releases_url + file.path;
    const std::filesystem::path temporary = temporary_of(local);
    if (road.patch) {
        road.taken = road_kind::patch;
        // A busy server is asked for the patch again by the run's rule: chunks would cost more.
        const road_end end = fetch_by_patch(releases_url, file, *road.patch, local, temporary);
        if (end != road_end::give_up) return end;
        log_line("update: " + file.name + " cannot be made from its patch (" + last_failure() + ")");
        fall_back(releases_url, file, local, road, progress);
    }
    if (road.chunks) {
        road.taken = road_kind::chunks;
        // Only the whole chunks an earlier attempt proved are gone on from: they are proven again.
        if (std::exchange(road.chunks_tried, true))
            road.chunks->kept = prove_prefix(temporary, road.chunks->index);
        assembly_tally tally;
        // A range that breaks off ends the attempt: the rule asks the file's road again, which goes
        // on from the chunks proven.
        const road_end end = assemble_file(
            assembly_job{url, file.name, file.sha256, local, temporary, *road.chunks, single_attempt()},
            tally);
        if (end == road_end::done)
            log_line("update: " + file.name + " from chunks: " + std::to_string(tally.kept) + " kept, " +
                     std::to_string(tally.fetched) + " fetched, " + size_words(tally.fetched_bytes) + " of " +
                     size_words(road.chunks->index.file_size));
        if (end == road_end::try_again)
            log_line("update: " + file.name + ": " + last_failure() +
                     "; the chunks proven wait for the next attempt");
        if (end != road_end::give_up) return end;
        log_line("update: " + file.name + " cannot be made from chunks (" + last_failure() +
                 "); it is fetched whole");
        fall_back(releases_url, file, local, road, progress);
    }
    road.taken = road_kind::whole;
    return fetch_whole(url, file, temporary, std::exchange(road.whole_may_resume, true));
}
