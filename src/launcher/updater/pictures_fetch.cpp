#include "launcher/updater/pictures_fetch.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "common/sha256.h"
#include "common/sha256_alongside.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/pack_index.h"
#include "launcher/updater/pictures_check.h"
#include "launcher/updater/progress.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Kept sheets are copied through one buffer of this size, however large a sheet (or a damaged
// table) claims to be.
constexpr std::size_t copy_buffer_size = 1 << 20;

// Everything one rebuild works with: the published pack's address, the old pack and its index,
// and the new pack being written with its running digest.
struct pack_rebuild {
    std::string address;
    const pack_index& index;
    std::FILE* old_pack;  // nullptr: nothing can be copied
    range_sink sink;
    std::unique_ptr<char[]> buffer;
    retry_rule& retry;
    int fetched = 0;
};

// Bytes first..last of the published pack, asked again after a transient failure from the first
// byte that did not arrive: what did arrive is already in the file and the digest, and the
// digest of the whole pack proves it.
bool fetch_resuming(pack_rebuild& work, std::uint64_t first, std::uint64_t last) {
    std::uint64_t next = first;
    return work.retry.run("the pictures pack", [&] {
        if (next > last) return true;
        const std::uint64_t before = work.sink.written;
        const bool ok = fetch_range(work.address, next, last, work.sink);
        next += work.sink.written - before;
        return ok;
    });
}

bool copy_sheet(pack_rebuild& work, const pack_sheet& sheet) {
    if (!seek_to(work.old_pack, sheet.offset)) {
        note_failure("a kept sheet could not be read from the old pack");
        return false;
    }
    if (!work.buffer) work.buffer = std::make_unique<char[]>(copy_buffer_size);
    for (std::uint64_t left = sheet.size; left > 0;) {
        const std::size_t chunk = left < copy_buffer_size ? static_cast<std::size_t>(left) : copy_buffer_size;
        if (std::fread(work.buffer.get(), 1, chunk, work.old_pack) != chunk) {
            note_failure("a kept sheet could not be read from the old pack");
            return false;
        }
        work.sink.hasher.update(work.buffer.get(), chunk);
        if (std::fwrite(work.buffer.get(), 1, chunk, work.sink.file) != chunk) {
            note_failure("a kept sheet could not be written to the new pack");
            return false;
        }
        left -= chunk;
    }
    return true;
}

const pack_sheet* kept_copy(const pack_rebuild& work, const sheet_entry& sheet) {
    if (work.old_pack == nullptr) return nullptr;
    const auto found = work.index.find(sheet.sha256);
    if (found == work.index.end() || found->second.size != sheet.size) return nullptr;
    return &found->second;
}

// Fetches the run of missing sheets that begins at `first` with one ranged request: following
// entries join it while they are missing too and start where it ends. Returns the position of the
// entry after the run, or nothing when the fetch failed.
std::optional<std::size_t> fetch_run(pack_rebuild& work, const std::vector<sheet_entry>& sheets,
                                     std::size_t first) {
    const std::uint64_t start = sheets[first].offset;
    std::uint64_t end = start + sheets[first].size;
    std::size_t next = first + 1;
    while (next < sheets.size() && sheets[next].complete && work.index.count(sheets[next].sha256) == 0 &&
           sheets[next].offset == end) {
        end += sheets[next].size;
        ++next;
    }
    if (end <= start) {
        note_failure("a sheet is listed without bytes");
        return std::nullopt;
    }
    if (!fetch_resuming(work, start, end - 1)) return std::nullopt;
    work.fetched += static_cast<int>(next - first);
    return next;
}

// Head, then every sheet in published order, each copied from the old pack or fetched.
bool assemble(pack_rebuild& work, std::uint64_t head, const std::vector<sheet_entry>& sheets) {
    if (head == 0) {
        note_failure("the pack's head is not listed");
        return false;
    }
    if (!fetch_resuming(work, 0, head - 1)) return false;
    for (std::size_t at = 0; at < sheets.size();) {
        const sheet_entry& sheet = sheets[at];
        if (!sheet.complete) {
            note_failure("a sheet's entry is incomplete");
            return false;
        }
        if (const pack_sheet* kept = kept_copy(work, sheet)) {
            if (!copy_sheet(work, *kept)) return false;
            ++at;
        } else {
            const std::optional<std::size_t> next = fetch_run(work, sheets, at);
            if (!next) return false;
            at = *next;
        }
    }
    return true;
}

enum class rebuild_result {
    no_temporary,
    failed,
    rebuilt
};

// Builds the new pack into `temporary`; `rebuilt` when it holds exactly the wanted bytes, flushed
// to disk.
rebuild_result rebuild_pack(const std::string& address, const json_value& pictures,
                            const std::filesystem::path& pack, const std::filesystem::path& temporary,
                            const std::string& wanted, kept_pack_index checked, retry_rule& retry) {
    const pack_index index = current_pack_index(pack, std::move(checked));
    unique_file old_pack(index.empty() ? nullptr : open_file(pack, "rb"));
    unique_file file(create_fresh_file(temporary));
    if (!file) return rebuild_result::no_temporary;

    sha256_alongside hasher;
    pack_rebuild work{address, index, old_pack.get(), range_sink{hasher, file.get()}, nullptr, retry, 0};
    const std::vector<sheet_entry> sheets = listed_sheets(pictures);
    const bool complete = assemble(work, byte_count(pictures.number_or("head", 0)), sheets);
    old_pack.reset();
    const bool on_disk = flush_to_disk(file.get());
    file.reset();
    if (complete && !on_disk) note_failure("the rebuilt pack could not be written to disk");
    if (!complete || !on_disk) return rebuild_result::failed;
    if (hasher.finish_hex() != wanted) {
        note_failure("the rebuilt pack's digest does not match");
        return rebuild_result::failed;
    }

    log_line("pictures: rebuilt sheet by sheet, " + std::to_string(work.fetched) + " of " +
             std::to_string(sheets.size()) + " sheets fetched, the rest kept");
    return rebuild_result::rebuilt;
}

}  // namespace

bool stage_pictures(const std::string& site_base_url, const json_value& pictures,
                    const std::filesystem::path& game_folder, kept_pack_index checked, retry_rule& retry) {
    const std::filesystem::path pack = game_folder / "pictures.tpak";
    const std::filesystem::path temporary = staged_pack_path(game_folder);
    const std::string address = site_base_url + "releases/" + pictures.text_or("path", "");
    const std::string wanted = pictures.text_or("sha256", "");

    clear_failure();
    const rebuild_result rebuild =
        rebuild_pack(address, pictures, pack, temporary, wanted, std::move(checked), retry);
    if (rebuild == rebuild_result::no_temporary) {
        clear_failure();
        note_failure("could not be created (error " + std::to_string(last_file_error()) + ")");
        log_line("pictures: the new pack could not be made: " + last_failure());
        return false;
    }
    if (rebuild == rebuild_result::rebuilt) return true;
    log_line("pictures: not rebuilt sheet by sheet (" + last_failure() + "); fetching the whole file");
    remove_file(temporary);
    const bool fetched = retry.run("the pictures pack", [&] {
        return download_file(address, temporary, wanted, listed_pack_size(pictures));
    });
    log_line(fetched ? std::string("pictures: fetched as one whole file")
                     : "pictures: the whole file could not be fetched: " + last_failure());
    return fetched;
}

std::filesystem::path staged_pack_path(const std::filesystem::path& game_folder) {
    std::filesystem::path path = game_folder / "pictures.tpak";
    path += ".new";
    return path;
}
