/*
 * Reads part of the recorded files again and compares their digests with the proven ones.
 * roll_check lists the names after the record's cursor, hashes each file whose mark still vouches,
 * and moves the cursor past it. The record carries the state from call to call, so its cursor and
 * dropped entries are saved during the loop and once more at its end.
 */
#include "launcher/updater/rolling_check.h"

#include "common/file_marks.h"
#include "common/files.h"
#include "common/log.h"
#include "common/sha256.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/proven_record.h"

#include <chrono>
#include <vector>

namespace {

constexpr std::size_t piece_size = 1 << 20;

// The digest of the whole file, "" when it cannot be read or `stop` was raised.
std::string digest_unless_stopped(const std::filesystem::path& path, const std::atomic<bool>& stop,
                                  std::uint64_t& read) {
    const unique_file in(open_file(path, "rb"));
    if (!in) return {};
    sha256_hasher hasher;
    std::vector<char> buffer(piece_size);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        if (stop.load(std::memory_order_relaxed)) return {};
        hasher.update(buffer.data(), got);
        // Counted piece by piece, so bytes read before a stop or an error still go towards the
        // caller's share.
        read += got;
    }
    // fread gives 0 at a read error as well as at the end; without this check the digest of a
    // partial read would pass for damage.
    if (std::ferror(in.get()) != 0) return {};
    return finish_hex(hasher);
}

std::uint64_t recorded_bytes(const proven_record& record) {
    std::uint64_t total = 0;
    for (const auto& [name, entry] : record.entries()) total += entry.mark.size;
    return total;
}

}  // namespace

rolling_outcome roll_check(const std::filesystem::path& game_folder, const std::atomic<bool>& stop) {
    rolling_outcome outcome;
    proven_record record = proven_record::load(game_folder);
    if (record.entries().empty()) return outcome;
    // Rounded up: 25 recorded bytes give (25 + 9) / 10 = 3, and a total below 10 still gives 1.
    const std::uint64_t share = (recorded_bytes(record) + rolling_check_starts - 1) / rolling_check_starts;
    const std::uint64_t resolution = write_time_resolution(game_folder);
    // The names in the order read: from the cursor on, then round from the first.
    std::vector<std::string> order;
    // The cursor names the last file dealt with, so the round starts just after it and reaches it
    // last; it need not still have an entry.
    const auto next = record.entries().upper_bound(record.cursor());
    for (auto at = next; at != record.entries().end(); ++at) order.push_back(at->first);
    for (auto at = record.entries().begin(); at != next; ++at) order.push_back(at->first);

    auto saved = std::chrono::steady_clock::now();
    for (const std::string& name : order) {
        if (outcome.files_read > 0 && outcome.bytes_read >= share) break;
        if (stop.load(std::memory_order_relaxed)) {
            outcome.stopped = true;
            break;
        }
        const std::filesystem::path path = game_file_path(game_folder, name);
        const proven_entry entry = record.entries().at(name);
        file_mark before;
        std::string digest;
        if (mark_of(path, before) && record.vouched(name, before, resolution) == entry.sha256)
            digest = digest_unless_stopped(path, stop, outcome.bytes_read);
        // A stop during the read also gave an empty digest. Leaving before the cursor moves makes
        // the next call start with this file again.
        if (stop.load(std::memory_order_relaxed)) {
            outcome.stopped = true;
            break;
        }
        file_mark after;
        // Only bytes read from a file that stood still the whole time accuse it.
        if (!digest.empty() && digest != entry.sha256 && mark_of(path, after) && after == before) {
            log_line("rolling check: " + name +
                     " does not hold the bytes proven before; it is fetched again");
            record.forget(name);
            outcome.damaged.push_back(name);
        }
        ++outcome.files_read;
        record.set_cursor(name);
        // Saved now and then, not after every file: a record of a great many small files is
        // itself large.
        if (!outcome.damaged.empty() || std::chrono::steady_clock::now() - saved > std::chrono::seconds(1)) {
            // A record that cannot be saved ends the loop, since further progress would be lost;
            // the save below tries once more.
            if (!record.save(game_folder)) break;
            saved = std::chrono::steady_clock::now();
        }
    }
    if (outcome.files_read > 0) record.save(game_folder);
    log_line("rolling check: " + std::to_string(outcome.files_read) + " files read again, " +
             std::to_string(outcome.bytes_read) + " bytes, " + std::to_string(outcome.damaged.size()) +
             " damaged" + (outcome.stopped ? "; stopped" : ""));
    return outcome;
}
