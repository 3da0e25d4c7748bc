#include "launcher/updater/file_road.h"

#include "common/failure.h"
#include "common/log.h"
#include "launcher/updater/chunk_assembly.h"
#include "launcher/updater/patch_road.h"
#include "launcher/updater/resume.h"
#include "launcher/updater/retry.h"

std::filesystem::path temporary_of(const std::filesystem::path& local) {
    std::filesystem::path temporary = local;
    temporary += ".new";
    return temporary;
}

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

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
    road.to_fetch = file.size - resumable_length(file, temporary);
    return road;
}

// After a failed patch: the road the file would have taken without one; the bar's total grows by
// what that road fetches.
void leave_patch(const std::string& releases_url, const file_entry& file, const std::filesystem::path& local,
                 file_road& road, progress_record& progress) {
    road.patch.reset();
    file_road next = chunks_or_whole(releases_url, file, local, single_attempt());
    road.chunks = std::move(next.chunks);
    progress.total += next.to_fetch;
    log_line("update: " + file.name + (road.chunks ? ": it is made from chunks" : ": it is fetched whole"));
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

bool fetch_by_road(const std::string& releases_url, const file_entry& file,
                   const std::filesystem::path& local, file_road& road, progress_record& progress) {
    const std::string url = releases_url + file.path;
    const std::filesystem::path temporary = temporary_of(local);
    if (road.patch) {
        if (fetch_by_patch(releases_url, file, *road.patch, local, temporary)) {
            road.taken = road_kind::patch;
            return true;
        }
        // A busy server is asked for the patch again by the run's rule: chunks would cost more.
        if (last_failure_transient()) return false;
        log_line("update: " + file.name + " cannot be made from its patch (" + last_failure() + ")");
        leave_patch(releases_url, file, local, road, progress);
    }
    road.taken = road.chunks ? road_kind::chunks : road_kind::whole;
    if (!road.chunks) return fetch_whole(url, file, temporary, true);
    switch (assemble_file(url, file, local, temporary, *road.chunks)) {
    case assembly_end::made:
        return true;
    case assembly_end::broke_off:
        log_line("update: " + file.name + ": " + last_failure() +
                 "; the chunks proven wait for the next run");
        return false;
    case assembly_end::surprise:
        break;
    }
    log_line("update: " + file.name + " cannot be made from chunks (" + last_failure() +
             "); it is fetched whole");
    progress.total += file.size;
    road.taken = road_kind::whole;
    return fetch_whole(url, file, temporary, false);
}
