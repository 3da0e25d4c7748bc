#include "launcher/updater/file_road.h"

#include "common/failure.h"
#include "common/log.h"
#include "launcher/updater/chunk_assembly.h"
#include "launcher/updater/resume.h"

std::filesystem::path temporary_of(const std::filesystem::path& local) {
    std::filesystem::path temporary = local;
    temporary += ".new";
    return temporary;
}

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

file_road plan_road(const std::string& releases_url, const file_entry& file,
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

bool fetch_by_road(const std::string& releases_url, const file_entry& file,
                   const std::filesystem::path& local, const file_road& road, progress_record& progress) {
    const std::string url = releases_url + file.path;
    const std::filesystem::path temporary = temporary_of(local);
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
    return fetch_whole(url, file, temporary, false);
}
