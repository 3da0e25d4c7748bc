#include "launcher/updater/pictures_check.h"

#include "common/files.h"
#include "common/sha256.h"
#include "common/sha256_file.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/pack_index.h"
#include "launcher/updater/progress.h"
#include "release/launcher_names.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t digest_length = 64;

// The remembered digest of the pack on disk; "" when the digest file is missing or short.
std::string remembered_digest(const std::filesystem::path& game_folder) {
    unique_file file(open_file(game_folder / pack_digest_name, "rb"));
    if (!file) return {};
    std::string digest(digest_length, '\0');
    if (std::fread(digest.data(), 1, digest_length, file.get()) != digest_length) return {};
    return digest;
}

// The digest of the pack on disk, taken from the digest file when there is one, so an unchanged
// pack of any size costs one small read per run.
std::string local_pack_digest(const std::filesystem::path& game_folder) {
    const std::filesystem::path pack = game_folder / pack_file_name;
    std::error_code error;
    if (!std::filesystem::exists(pack, error)) return {};
    std::string digest = remembered_digest(game_folder);
    if (digest.empty()) {
        digest = file_sha256(pack);
        write_pictures_digest(game_folder, digest);
    }
    return digest;
}

}  // namespace

void write_pictures_digest(const std::filesystem::path& game_folder, std::string_view digest) {
    unique_file file(create_fresh_file(game_folder / pack_digest_name));
    if (file) std::fwrite(digest.data(), 1, digest.size(), file.get());
}

std::uint64_t listed_pack_size(const json_value& pictures) {
    std::uint64_t end = byte_count(pictures.number_or("head", 0));
    const std::vector<sheet_entry> sheets = listed_sheets(pictures);
    if (sheets.empty()) return unknown_size;
    for (const sheet_entry& sheet : sheets) {
        if (!sheet.complete || sheet.size > unknown_size - sheet.offset) return unknown_size;
        end = std::max(end, sheet.offset + sheet.size);
    }
    return end;
}

std::optional<pictures_due> check_pictures(const json_value& pictures,
                                           const std::filesystem::path& game_folder,
                                           progress_record& progress, const std::string& local_digest) {
    const std::string wanted = pictures.text_or("sha256", "");
    if (wanted.empty() || (local_digest.empty() ? local_pack_digest(game_folder) : local_digest) == wanted)
        return std::nullopt;

    report_step(progress, "Looking at your pictures");
    pictures_due due;
    const std::filesystem::path staged = temporary_of(game_folder / pack_file_name);
    // Left by a run that failed after the pack was proven, or stopped during the moves.
    if (usable_temporary(staged, listed_pack_size(pictures)) && file_sha256(staged) == wanted) {
        due.staged = true;
        return due;
    }
    due.kept = keep_pack_index(game_folder / pack_file_name);
    progress.total += byte_count(pictures.number_or("head", 0));
    for (const sheet_entry& sheet : listed_sheets(pictures)) {
        if (sheet.complete && due.kept.index.count(sheet.sha256) == 0) progress.total += sheet.size;
    }
    return due;
}
