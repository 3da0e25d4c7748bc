/*
 * Diffs manifests line by line, compresses each diff with zstd and keeps a folder of the results
 * in step with a plan. plan_manifest_patches reads earlier manifests from the history and hands
 * each to write_manifest_patch, which gets the operations from patch_text and packs them.
 * place_manifest_patches then turns that plan into files. A patch is named after the digest of the
 * manifest it starts from, and manifest_patch_path ties writing, clearing out and the search for
 * leftovers to the same folder.
 */
#include "release/manifest_patches.h"

#include "common/files.h"
#include "common/sha256.h"
#include "release/history.h"
#include "release/manifest_pair.h"
#include "release/manifest_patch.h"
#include "release/store.h"
#include "support/tool_args.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

// Written once, fetched by every player of the releases before.
constexpr int patch_level = 19;

struct encoder_freer {
    void operator()(ZSTD_CCtx* encoder) const noexcept { ZSTD_freeCCtx(encoder); }
};

// Each line keeps its '\n', so the lines joined again give the text byte for byte. A last line
// without one is still returned: find gives npos and the minimum picks the last byte, so "a\nb"
// becomes "a\n" and "b". The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1);
        lines.push_back(text.substr(0, end + 1));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Gathers the operations, a run of one kind into one.
class operations {
public:
    explicit operations(std::string_view new_manifest) : new_(new_manifest) {}

    void copy(std::size_t bytes) { add('c', bytes); }
    void skip(std::size_t bytes) { add('s', bytes); }
    // Lines put are consecutive in the new manifest: a run is one stretch of it.
    void insert(std::string_view line) {
        if (kind_ != 'i') {
            flush();
            kind_ = 'i';
            // The offset comes from pointer distance, so `line` must be a view into new_manifest
            // itself, not a copy of its text.
            start_ = static_cast<std::size_t>(line.data() - new_.data());
            count_ = 0;
        }
        count_ += line.size();
    }

    // Moves the text out, so the object is used up after this call.
    std::string finish() {
        flush();
        text_ += "end\n";
        return std::move(text_);
    }

private:
    void add(char kind, std::size_t bytes) {
        if (bytes == 0) return;
        if (kind_ != kind) {
            flush();
            kind_ = kind;
            count_ = 0;
        }
        count_ += bytes;
    }

    // Writes the gathered run as its letter, a space, its byte count and a newline; an insert is
    // followed by its raw bytes with nothing added after them. Putting "ab\n" gives "i 3\nab\n",
    // so only the count tells where the inserted bytes end. Kind 0 means that no run is open.
    void flush() {
        if (kind_ != 0) {
            text_ += kind_;
            text_ += ' ' + std::to_string(count_) + '\n';
            if (kind_ == 'i') text_.append(new_.substr(start_, count_));
        }
        kind_ = 0;
    }

    std::string_view new_;
    std::string text_ = std::string(manifest_patch_heading);
    char kind_ = 0;
    std::size_t start_ = 0;
    std::size_t count_ = 0;
};

// The decoded patch. Where the lines part, the old manifest is passed over to the next place the
// new line stands in it, when that place is sure: the line is there once, or the line after it
// matches too (a "]" or "}" stands in many places); otherwise the new line is put.
std::string patch_text(std::string_view old_manifest, std::string_view new_manifest) {
    const std::vector<std::string_view> old_lines = lines_of(old_manifest);
    const std::vector<std::string_view> new_lines = lines_of(new_manifest);
    std::unordered_map<std::string_view, std::vector<std::size_t>> places;
    // Indices are pushed in rising order, which the binary search below depends on.
    for (std::size_t i = 0; i < old_lines.size(); ++i) places[old_lines[i]].push_back(i);
    operations out(new_manifest);
    std::size_t at = 0;
    for (std::size_t j = 0; j < new_lines.size();) {
        if (at < old_lines.size() && old_lines[at] == new_lines[j]) {
            out.copy(old_lines[at++].size());
            ++j;
            continue;
        }
        const auto found = places.find(new_lines[j]);
        std::size_t next = old_lines.size();
        if (found != places.end()) {
            // Operations only move forward through the old manifest, so a place before `at` can no
            // longer be used.
            const auto later = std::lower_bound(found->second.begin(), found->second.end(), at);
            if (later != found->second.end()) next = *later;
        }
        // For old lines A, B, C and new lines A, C: after A is copied, C stands once, at index 2,
        // so B is skipped and C copied. The lookup with [] adds no entry, because `next` is below
        // the end only when the line was found.
        const bool sure =
            next < old_lines.size() &&
            (places[new_lines[j]].size() == 1 || (next + 1 < old_lines.size() && j + 1 < new_lines.size() &&
                                                  old_lines[next + 1] == new_lines[j + 1]));
        if (!sure) {
            out.insert(new_lines[j++]);
            continue;
        }
        // `j` stays where it is: `at` now stands on an equal line, and the next round copies it.
        for (; at < next; ++at) out.skip(old_lines[at].size());
    }
    // Old lines left over are skipped explicitly, so copies and skips together account for every
    // byte of the old manifest.
    for (; at < old_lines.size(); ++at) out.skip(old_lines[at].size());
    return out.finish();
}

}  // namespace

std::string write_manifest_patch(std::string_view old_manifest, std::string_view new_manifest) {
    const std::string text = patch_text(old_manifest, new_manifest);
    const std::unique_ptr<ZSTD_CCtx, encoder_freer> encoder(ZSTD_createCCtx());
    if (!encoder) return "";
    ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_compressionLevel, patch_level);
    ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_windowLog, manifest_patch_window_log_max - 1);
    // Adds a checksum of the decoded text to the frame, so that a decoder can notice damage.
    ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_checksumFlag, 1);
    // compressBound is the worst case for this input, so one call has room to finish; the string
    // is cut to the real size afterwards.
    std::string patch(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(encoder.get(), patch.data(), patch.size(), text.data(), text.size());
    if (ZSTD_isError(size)) return "";
    patch.resize(size);
    return patch;
}

std::vector<manifest_patch_plan> plan_manifest_patches(const std::filesystem::path& releases,
                                                       std::string_view manifest, std::uint64_t serial) {
    std::vector<manifest_patch_plan> plan;
    for (const std::uint64_t from : history_serials(releases)) {
        if (from >= serial) continue;
        // Counts accepted patches only: an entry that cannot be read, or whose patch is too large,
        // does not use up one of the places.
        if (plan.size() == manifest_patch_sources) break;
        std::string old_manifest;
        if (!read_whole_file(history_manifest(releases, from), old_manifest)) continue;
        manifest_patch_plan patch{from, sha256_hex(old_manifest),
                                  write_manifest_patch(old_manifest, manifest)};
        // For a manifest of 1000 bytes a patch of 500 is kept and one of 501 is not. An empty
        // patch means that making it failed.
        if (!patch.patch.empty() && patch.patch.size() * 2 <= manifest.size())
            plan.push_back(std::move(patch));
    }
    return plan;
}

std::string place_manifest_patches(const std::filesystem::path& releases,
                                   const std::vector<manifest_patch_plan>& plan) {
    std::set<std::string> names;
    for (const manifest_patch_plan& patch : plan) {
        const std::filesystem::path path = releases / utf8_path(manifest_patch_path(patch.from_sha256));
        // Noted before the comparison that may skip the write, since a patch left as it lies must
        // also survive the removal below.
        names.insert(path_utf8(path.filename()));
        std::string lying;
        if (read_whole_file(path, lying) && lying == patch.patch) continue;
        std::string reason;
        // A failure here needs no report of its own: the write that follows fails as well and
        // gives the reason.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (!write_text_file(path, patch.patch, &reason))
            return "cannot write " + path_utf8(path) + ": " + reason;
    }
    const std::filesystem::path folder = releases / utf8_path(manifest_patch_path("")).parent_path();
    std::error_code error;
    // Runs after every write has succeeded, so a failed write returns before anything is removed.
    // A folder that does not exist sets `error` and skips the loop, which lets an empty plan
    // succeed on a site without patches.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!names.count(path_utf8(it->path().filename())) && !remove_file(it->path()))
            return "cannot remove " + path_utf8(it->path()) + ": " + file_error_reason();
    return "";
}

std::string manifest_patches_line(const std::vector<manifest_patch_plan>& plan, std::size_t manifest_size) {
    std::string line =
        "manifest patches (a player on an earlier release fetches one instead of the manifest's " +
        std::to_string(manifest_size) + " bytes): ";
    if (plan.empty()) return line + "none";
    for (std::size_t i = 0; i < plan.size(); ++i)
        line += (i == 0 ? "from serial " : "; from serial ") + std::to_string(plan[i].from_serial) + ", " +
                std::to_string(plan[i].patch.size()) + " bytes";
    return line;
}

std::vector<std::filesystem::path> manifest_patches_without_source(const std::filesystem::path& releases,
                                                                   const std::vector<std::string>& sources) {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path folder = releases / utf8_path(manifest_patch_path("")).parent_path();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (std::find(sources.begin(), sources.end(), path_utf8(it->path().filename())) == sources.end())
            found.push_back(it->path());
    // Directory order is unspecified; sorting makes the result the same from run to run.
    std::sort(found.begin(), found.end());
    return found;
}
