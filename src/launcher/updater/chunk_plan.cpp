/*
 * Plans which chunks of a changed file must come from the site. The index is fetched and checked
 * first, since its parameters decide how the local copy is cut and its entries decide how much of
 * the temporary file is proven. One pass over those entries then sorts each into proven, held
 * locally or to fetch. An index that fails a check ends the plan before either file on disk is
 * read.
 */
#include "launcher/updater/chunk_plan.h"

#include "common/failure.h"
#include "common/http.h"
#include "common/sha256.h"
#include "launcher/updater/retry.h"
#include "release/chunk_file.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

// The published index, whole and proven, or nothing with the reason noted.
std::optional<chunk_index> fetch_index(const std::string& index_url, const file_entry& file,
                                       retry_rule& retry) {
    std::string bytes;
    retry.run("the chunk index of " + file.name, [&] {
        bytes = fetch_text(index_url, file.chunks.size);
        return !bytes.empty();
    });
    if (bytes.empty()) return std::nullopt;
    if (bytes.size() != file.chunks.size) {
        note_failure("the chunk index is not the size listed");
        return std::nullopt;
    }
    if (sha256_hex(bytes) != file.chunks.sha256) {
        note_failure("the chunk index does not match its digest");
        return std::nullopt;
    }
    chunk_index index;
    if (!read_chunk_index(bytes, index)) return std::nullopt;
    // A listed size must match exactly; otherwise file.size is only an upper bound. With file.size
    // at 100, an index of an 80-byte file passes when the size is unlisted and fails when it is
    // listed.
    if (file.size_listed ? index.file_size != file.size : index.file_size > file.size) {
        note_failure("the chunk index describes a file of another size");
        return std::nullopt;
    }
    return index;
}

// The local copy as the published index's chunker cuts it; no chunks when there is no copy to read.
chunk_index cut_copy(const std::filesystem::path& local, const chunk_parameters& parameters) {
    chunk_index cut;
    // Whatever chunk_file put in cut before failing is dropped, so a half-read copy offers no
    // chunks.
    if (!chunk_file(local, parameters, cut)) return {};
    return cut;
}

}  // namespace

std::optional<chunk_plan> plan_chunks(const std::string& index_url, const file_entry& file,
                                      const std::filesystem::path& local,
                                      const std::filesystem::path& temporary, retry_rule& retry) {
    clear_failure();
    std::optional<chunk_index> index = fetch_index(index_url, file, retry);
    if (!index) return std::nullopt;
    chunk_plan plan;
    plan.index = std::move(*index);
    plan.kept = prove_prefix(temporary, plan.index);
    const held_chunks held(cut_copy(local, plan.index.parameters));
    plan.local_at.reserve(plan.index.chunks.size());
    for (std::size_t i = 0; i < plan.index.chunks.size(); ++i) {
        const chunk_entry& entry = plan.index.chunks[i];
        // The first kept.chunks parts are already in the temporary file, so they get not_held
        // without a lookup, and the test below keeps them out of to_fetch. With 3 of 5 kept and
        // only part 3 held locally, to_fetch is the length of part 4.
        plan.local_at.push_back(i < plan.kept.chunks ? not_held : held.offset_of(entry));
        if (i >= plan.kept.chunks && plan.local_at.back() == not_held) plan.to_fetch += entry.length;
    }
    return plan;
}
