#include "launcher/updater/sync.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "common/name_case.h"
#include "common/sha256.h"
#include "common/sha256_file.h"
#include "launcher/core/game_start.h"
#include "launcher/updater/disk_space.h"
#include "launcher/updater/file_road.h"
#include "launcher/updater/game_folders.h"
#include "launcher/updater/leftovers.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/pictures_check.h"
#include "launcher/updater/pictures_fetch.h"
#include "launcher/updater/progress.h"
#include "launcher/updater/proven_record.h"
#include "launcher/updater/release_commit.h"
#include "release/launcher_names.h"

#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The fetchers find the job through the thread's current_progress; it must not outlive the sync.
class current_job {
public:
    explicit current_job(progress_record& progress) { current_progress = &progress; }
    ~current_job() { current_progress = nullptr; }
    current_job(const current_job&) = delete;
    current_job& operator=(const current_job&) = delete;
};

staged_file staged_as(const std::string& name, const std::filesystem::path& local,
                      const std::string& sha256) {
    return staged_file{name, temporary_of(local), local, {}, sha256};
}

// What the check knows before it reads a byte: the record of proven files, and the file system's
// clock and write-time resolution that decide which of its entries still vouch.
struct check_basis {
    proven_record record;
    check_depth depth = check_depth::trust_record;
    std::uint64_t resolution = 1;
    std::uint64_t before_reads = 0;  // the clock before the first mark is taken; 0: none
    std::set<std::string> listed;    // the names the check looked at: all the record may keep
};

check_basis basis_for(const std::filesystem::path& game_folder, check_depth depth) {
    check_basis basis;
    basis.depth = depth;
    basis.resolution = write_time_resolution(game_folder);
    if (!file_system_now(game_folder, clock_probe_name, basis.before_reads)) {
        // Without the clock no entry can be dated: every file is read, and none is recorded.
        basis.before_reads = 0;
        return basis;
    }
    if (depth == check_depth::trust_record) basis.record = proven_record::load(game_folder);
    return basis;
}

// A file to fetch and the road it comes by.
struct planned_fetch {
    file_entry file;
    file_road road;
};

// What one run must bring: the files to fetch and the new files already proven, the pack's part
// of either, and the bytes the fetches will hold on disk at once.
struct release_plan {
    std::vector<planned_fetch> to_fetch;
    std::vector<staged_file> staged;
    std::optional<pictures_due> pictures;  // set: the pack is due
    std::string pack_digest;               // the published pack's digest, when it is due
    std::uint64_t bytes_to_write = 0;
};

// The listed files, but one of the pack's own name while a pack is published: the pack's step
// makes that file, and two new files cannot wait under one name.
std::vector<file_entry> files_to_check(const json_value& manifest, bool pack_published) {
    std::vector<file_entry> listed = listed_files(manifest);
    if (!pack_published) return listed;
    const std::u16string pack_key = same_file_key(pack_file_name);
    std::erase_if(listed, [&pack_key](const file_entry& file) {
        if (same_file_key(file.name) != pack_key) return false;
        log_line("update: " + file.name +
                 " is listed as a file and made by the pictures step; the pictures win");
        return true;
    });
    return listed;
}

// The file's ".new" when it may be digested and taken: a plain file of its own no longer than the
// file may be. Anything else at that name is cleared away for the download (a link itself, a file
// too long, an empty folder); a folder holding files stays and the download then fails on it.
std::filesystem::path usable_temporary_of(const file_entry& file, const std::filesystem::path& local) {
    const std::filesystem::path temporary = temporary_of(local);
    if (usable_temporary(temporary, file.size)) return temporary;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(temporary, error);
    if (error || !std::filesystem::exists(status)) return {};
    if (std::filesystem::is_directory(status) && !std::filesystem::is_empty(temporary, error)) {
        log_line("update: " + file.name + ": a folder holding files lies in the way of its download at " +
                 file.name + std::string(temporary_suffix) + "; move it out of the game folder");
        return {};
    }
    std::filesystem::remove(temporary, error);
    return {};
}

// The digests of the listed files: the record's where it still vouches, read from the disk for the
// rest, which the record then holds as proven. Every mark is taken before the first read, so a
// file written while the check reads is dated after the clock and read again next time.
std::vector<std::string> local_digests_of(const std::vector<file_entry>& listed,
                                          const std::vector<std::filesystem::path>& paths,
                                          check_basis& basis) {
    std::vector<std::string> digests(listed.size());
    const std::vector<std::optional<file_mark>> marks = marks_of(paths);
    std::vector<std::size_t> to_read;
    std::vector<std::filesystem::path> read_paths;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        basis.listed.insert(listed[i].name);
        if (marks[i] && basis.depth == check_depth::trust_record)
            digests[i] = basis.record.vouched(listed[i].name, *marks[i], basis.resolution);
        if (!digests[i].empty()) continue;
        to_read.push_back(i);
        read_paths.push_back(paths[i]);
    }
    const std::vector<std::string> read = files_sha256(read_paths);
    for (std::size_t k = 0; k < to_read.size(); ++k) {
        const std::size_t i = to_read[k];
        digests[i] = read[k];
        if (marks[i] && !read[k].empty() && basis.before_reads != 0)
            basis.record.prove(listed[i].name, *marks[i], read[k], basis.before_reads);
        else
            basis.record.forget(listed[i].name);
    }
    log_line("update: " + std::to_string(listed.size() - to_read.size()) +
             " files vouched for by the record, " + std::to_string(to_read.size()) + " read");
    return digests;
}

// The entries whose local copy differs; of those, the ones whose ".new" already holds the wanted
// bytes go straight to the commit.
void plan_files(release_plan& plan, std::vector<file_entry> listed, const std::filesystem::path& game_folder,
                const std::string& releases_url, check_basis& basis, progress_record& progress,
                retry_rule& retry) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(listed.size());
    for (const file_entry& file : listed) paths.push_back(game_file_path(game_folder, file.name));
    const std::vector<std::string> digests = local_digests_of(listed, paths, basis);
    std::vector<file_entry> differing;
    std::vector<std::string> local_digests;  // the check's digest picks a patch: no second read
    std::vector<std::filesystem::path> temporaries;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (digests[i] == listed[i].sha256) continue;
        local_digests.push_back(digests[i]);
        temporaries.push_back(usable_temporary_of(listed[i], paths[i]));
        differing.push_back(std::move(listed[i]));
    }
    const std::vector<std::string> waiting = files_sha256(temporaries);
    for (std::size_t i = 0; i < differing.size(); ++i) {
        if (!differing[i].sha256.empty() && waiting[i] == differing[i].sha256) {
            plan.staged.push_back(staged_as(differing[i].name, game_file_path(game_folder, differing[i].name),
                                            differing[i].sha256));
            continue;
        }
        file_road road = plan_road(releases_url, differing[i], game_file_path(game_folder, differing[i].name),
                                   retry, local_digests[i]);
        progress.total += road.to_fetch;
        plan.bytes_to_write += disk_use(differing[i].size);
        plan.to_fetch.push_back(planned_fetch{std::move(differing[i]), std::move(road)});
    }
    log_line("update: " + std::to_string(paths.size()) + " files checked, " +
             std::to_string(plan.to_fetch.size()) + " to fetch, " + std::to_string(plan.staged.size()) +
             " fetched before");
}

// The pack's digest when the record still vouches for it or the check must read it whole; "" leaves
// it to the pack's digest file, as before the record: a pack whose mark moved since its proof is
// read again, so the digest file no longer vouches for it.
std::string known_pack_digest(const std::filesystem::path& game_folder, check_basis& basis) {
    const std::string name(pack_file_name);
    const std::filesystem::path pack = game_folder / pack_file_name;
    file_mark mark;
    if (!mark_of(pack, mark)) return {};
    const bool recorded = basis.record.entries().count(name) != 0;
    if (basis.depth == check_depth::trust_record) {
        std::string vouched = basis.record.vouched(name, mark, basis.resolution);
        if (!vouched.empty() || !recorded) return vouched;
    }
    std::string digest = file_sha256(pack);
    if (!digest.empty() && basis.before_reads != 0)
        basis.record.prove(name, mark, digest, basis.before_reads);
    return digest;
}

release_plan plan_release(const std::string& site_base_url, const json_value& manifest,
                          const std::filesystem::path& game_folder, check_basis& basis,
                          progress_record& progress, retry_rule& retry) {
    release_plan plan;
    const json_value& pictures = manifest.member("windows").member("pictures");
    const bool pack_published = *pictures.text_or("sha256", "") != '\0';
    std::vector<file_entry> listed = files_to_check(manifest, pack_published);
    remove_leftovers(game_folder, listed, pack_published ? pack_file_name : "");
    plan_files(plan, std::move(listed), game_folder, site_base_url + "releases/", basis, progress, retry);
    plan.pictures = check_pictures(pictures, game_folder, progress,
                                   pack_published ? known_pack_digest(game_folder, basis) : std::string());
    if (!plan.pictures) {
        // A pack made for a release that is no longer due, or was moved in after all.
        remove_file(temporary_of(game_folder / pack_file_name));
        return plan;
    }
    plan.pack_digest = pictures.text_or("sha256", "");
    const std::uint64_t size = listed_pack_size(pictures);
    // A publication without a complete sheet list says no size: the writes then decide.
    if (!plan.pictures->staged && size != unknown_size) plan.bytes_to_write += disk_use(size);
    return plan;
}

// Whether a fetch that failed failed for lack of space: the volume cannot take the rest of the
// run, counting the failed file as at least what it received plus one more read, since the write
// that failed was one read's worth. Noted as the run's shortfall when so.
bool out_of_space(sync_result& result, const std::filesystem::path& game_folder, std::uint64_t listed,
                  std::uint64_t received, std::uint64_t rest) {
    const std::uint64_t failed_file =
        disk_use(std::max(listed == unknown_size ? 0 : listed, received + read_chunk_size));
    const std::uint64_t short_by = space_short(game_folder, failed_file + rest);
    if (short_by == 0) return false;
    result.end = sync_end::no_space;
    result.space_short = short_by;
    result.volume = volume_name(game_folder);
    return true;
}

bool too_little_space(sync_result& result, const std::filesystem::path& game_folder, std::uint64_t needed) {
    result.space_short = space_short(game_folder, needed);
    if (result.space_short == 0) return false;
    result.end = sync_end::no_space;
    result.volume = volume_name(game_folder);
    log_line("update: " + std::to_string(needed) + " bytes to fetch do not fit on " + result.volume + ", " +
             std::to_string(result.space_short) + " more must be free; nothing fetched");
    return true;
}

// Fetches every file of the plan to its ".new" and gives the number that failed. A volume that
// fills up ends the fetches, with the run's end set to no_space.
std::size_t fetch_files(release_plan& plan, sync_result& result, const std::string& site_base_url,
                        const std::filesystem::path& game_folder, progress_record& progress,
                        retry_rule& retry) {
    std::size_t failed = 0;
    const std::string releases = site_base_url + "releases/";
    std::uint64_t rest = plan.bytes_to_write;
    for (const planned_fetch& fetch : plan.to_fetch) {
        const file_entry& file = fetch.file;
        report_step(progress,
                    file.name == game_file_name ? "Fetching the game" : "Fetching the game's files");
        rest -= std::min(rest, disk_use(file.size));
        const std::filesystem::path local = game_file_path(game_folder, file.name);
        const std::uint64_t before = progress.done;
        // A road has the bytes on disk before it reports success, so the commit never puts an
        // unwritten file in place of a good one. The rule's unit is one attempt of the file's road,
        // which goes on from what the attempt before it proved.
        file_road road = fetch.road;
        if (make_game_folders(game_folder, file.name) && retry.run(file.name, [&] {
                return fetch_by_road(releases, file, local, road, progress) == road_end::done;
            })) {
            const std::uint64_t received = progress.done - before;
            const std::uint64_t size = file.size_listed ? file.size : received;
            log_line("update: " + file.name + " fetched " +
                     (road.taken == road_kind::whole ? std::string("whole")
                                                     : "by " + std::string(road_word(road.taken))) +
                     ", " + std::to_string(received) + " bytes received for " + std::to_string(size));
            result.fetched.push_back(fetched_file{file.name, road_word(road.taken), received});
            result.bytes_replaced += size;
            plan.staged.push_back(staged_as(file.name, local, file.sha256));
            continue;
        }
        log_line("update: " + file.name + " not fetched: " + last_failure());
        if (out_of_space(result, game_folder, file.size_listed ? file.size : unknown_size,
                         progress.done - before, rest)) {
            log_line("update: the disk is full; " + std::to_string(result.space_short) +
                     " more bytes must be free");
            return failed + 1;
        }
        ++failed;
    }
    return failed;
}

// Makes the pack's ".new" unless an earlier run did; false when it could not, with the run's end
// set to no_space when the volume filled up.
bool fetch_pack(release_plan& plan, sync_result& result, const std::string& site_base_url,
                const json_value& pictures, const std::filesystem::path& game_folder,
                progress_record& progress, retry_rule& retry) {
    if (!plan.pictures->staged) {
        report_step(progress, "Fetching the newest pictures");
        const std::uint64_t before = progress.done;
        if (!stage_pictures(site_base_url, pictures, game_folder, std::move(plan.pictures->kept), retry)) {
            if (out_of_space(result, game_folder, listed_pack_size(pictures), progress.done - before, 0))
                log_line("update: the disk is full; " + std::to_string(result.space_short) +
                         " more bytes must be free");
            return false;
        }
        if (listed_pack_size(pictures) != unknown_size) result.bytes_replaced += listed_pack_size(pictures);
    }
    staged_file pack = staged_as(std::string(pack_file_name), game_folder / pack_file_name, plan.pack_digest);
    pack.vouched_by = game_folder / pack_digest_name;
    plan.staged.push_back(std::move(pack));
    return true;
}

// The file system's clock once it has passed `latest`, waited for a moment when its tick is fine,
// so that the files just moved in are dated before it and a start after the update reads none
// of them. On a coarse clock (FAT's 2 s) the wait would cost more than reading them again.
std::uint64_t clock_after(const std::filesystem::path& game_folder, std::uint64_t latest,
                          std::uint64_t resolution) {
    std::uint64_t now = 0;
    for (int look = 0; look < 5; ++look) {
        if (!file_system_now(game_folder, clock_probe_name, now)) return 0;
        if (now > latest && now - latest >= resolution) return now;
        if (resolution > file_time_units_per_second / 20) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return now;
}

// The files moved into place are proven by the digests their fetch checked.
void record_moved(const std::vector<staged_file>& moved, const std::filesystem::path& game_folder,
                  check_basis& basis) {
    std::vector<std::filesystem::path> targets;
    targets.reserve(moved.size());
    for (const staged_file& file : moved) targets.push_back(file.target);
    const std::vector<std::optional<file_mark>> marks = marks_of(targets);
    std::uint64_t latest = 0;
    for (const std::optional<file_mark>& mark : marks)
        if (mark) latest = std::max({latest, mark->written, mark->changed});
    const std::uint64_t now = clock_after(game_folder, latest, basis.resolution);
    for (std::size_t i = 0; i < moved.size(); ++i) {
        if (marks[i] && now != 0)
            basis.record.prove(moved[i].name, *marks[i], moved[i].sha256, now);
        else
            basis.record.forget(moved[i].name);
    }
}

// Moves every proven file into place; the pack goes last, and its digest file vouches for it
// once it is there.
void commit(const release_plan& plan, sync_result& result, const std::filesystem::path& game_folder,
            check_basis& basis) {
    const commit_result committed = commit_release(plan.staged);
    const bool pack_moved = plan.pictures && committed.moved == plan.staged.size();
    if (pack_moved) write_pictures_digest(game_folder, plan.pack_digest);
    record_moved({plan.staged.begin(), plan.staged.begin() + static_cast<std::ptrdiff_t>(committed.moved)},
                 game_folder, basis);
    switch (committed.outcome) {
    case commit_result::end::moved:
        result.end = sync_end::current;
        return;
    case commit_result::end::in_use:
        result.end = sync_end::in_use;
        result.busy_file = committed.file;
        return;
    case commit_result::end::failed:
        result.end = sync_end::files_failed;
        return;
    }
}

sync_result sync_files(const std::string& site_base_url, const json_value& manifest,
                       const std::filesystem::path& game_folder, check_basis& basis,
                       progress_record& progress, retry_rule& retry, const fetch_gate& gate) {
    sync_result result;
    release_plan plan = plan_release(site_base_url, manifest, game_folder, basis, progress, retry);
    if (too_little_space(result, game_folder, plan.bytes_to_write)) return result;
    // The bar's total is what the fetches will take: the roads' bytes and the pack's sheets.
    if (gate && progress.total > 0 && !gate(progress.total)) {
        log_line("update: " + std::to_string(progress.total) + " bytes to fetch wait for the player's word");
        result.end = sync_end::waiting;
        result.waiting_bytes = progress.total;
        return result;
    }

    const std::size_t failed = fetch_files(plan, result, site_base_url, game_folder, progress, retry);
    if (result.end == sync_end::no_space) return result;
    log_line("update: " + std::to_string(plan.to_fetch.size() - failed) + " files fetched, " +
             std::to_string(failed) + " failed");
    const bool pack_made = !plan.pictures || fetch_pack(plan, result, site_base_url,
                                                        manifest.member("windows").member("pictures"),
                                                        game_folder, progress, retry);
    if (result.end == sync_end::no_space) return result;
    if (failed > 0 || !pack_made) {
        log_line(
            "update: nothing moved: the release is not complete; the files fetched wait for the next run");
        result.end = sync_end::files_failed;
        return result;
    }
    commit(plan, result, game_folder, basis);
    return result;
}

// Whatever the run's end, what it proved is recorded: a run that failed on one file spares the
// next from reading the others.
sync_result sync_recorded(const std::string& site_base_url, const json_value& manifest,
                          const std::filesystem::path& game_folder, check_depth depth,
                          progress_record& progress, retry_rule& retry, const fetch_gate& gate) {
    report_step(progress, "Checking your files");
    // A refused tree changes nothing: not a leftover swept, not a folder made, no record written.
    if (tree_blocked(manifest, game_folder)) return sync_result{};
    std::error_code ignored;
    std::filesystem::create_directory(game_folder, ignored);
    check_basis basis = basis_for(game_folder, depth);
    sync_result result = sync_files(site_base_url, manifest, game_folder, basis, progress, retry, gate);
    basis.listed.insert(std::string(pack_file_name));
    basis.record.keep_only(basis.listed);
    if (!basis.record.save(game_folder)) log_line("update: the record of proven files could not be written");
    return result;
}

}  // namespace

sync_result sync_game_files(const std::string& site_base_url, const json_value& manifest,
                            const std::filesystem::path& game_folder, progress_callback callback,
                            retry_rule& retry, check_depth depth, const fetch_gate& gate) {
    progress_record progress;
    progress.callback = std::move(callback);
    current_job job(progress);
    sync_result result;
    try {
        result = sync_recorded(site_base_url, manifest, game_folder, depth, progress, retry, gate);
        result.bytes_fetched = progress.done;
    } catch (...) {
        // Out of memory or a path the system cannot represent: the files stay as they were and
        // the run reports the failure like any other.
        result = sync_result{};
    }
    progress.done = progress.total;
    report_step(progress, result.end == sync_end::current ? "Up to date" : "Some files could not be fetched");
    return result;
}
