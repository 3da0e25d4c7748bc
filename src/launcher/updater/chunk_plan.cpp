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

struct held_chunk {
    std::array<std::uint8_t, 32> sha256;
    std::uint32_t length;
    std::uint64_t offset;

    auto key() const { return std::tie(sha256, length); }
};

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
    if (file.size_listed ? index.file_size != file.size : index.file_size > file.size) {
        note_failure("the chunk index describes a file of another size");
        return std::nullopt;
    }
    return index;
}

// The chunks of the local copy as the published index's chunker cuts it, found by digest; none
// when there is no copy to read.
std::vector<held_chunk> held_chunks(const std::filesystem::path& local, const chunk_parameters& parameters) {
    chunk_index cut;
    if (!chunk_file(local, parameters, cut)) return {};
    std::vector<held_chunk> held;
    held.reserve(cut.chunks.size());
    std::uint64_t offset = 0;
    for (const chunk_entry& entry : cut.chunks) {
        held.push_back(held_chunk{entry.sha256, entry.length, offset});
        offset += entry.length;
    }
    std::sort(held.begin(), held.end(),
              [](const held_chunk& a, const held_chunk& b) { return a.key() < b.key(); });
    return held;
}

std::uint64_t offset_of(const std::vector<held_chunk>& held, const chunk_entry& wanted) {
    const held_chunk probe{wanted.sha256, wanted.length, 0};
    const auto found =
        std::lower_bound(held.begin(), held.end(), probe,
                         [](const held_chunk& a, const held_chunk& b) { return a.key() < b.key(); });
    return found != held.end() && found->key() == probe.key() ? found->offset : not_held;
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
    const std::vector<held_chunk> held = held_chunks(local, plan.index.parameters);
    plan.local_at.reserve(plan.index.chunks.size());
    for (std::size_t i = 0; i < plan.index.chunks.size(); ++i) {
        const chunk_entry& entry = plan.index.chunks[i];
        plan.local_at.push_back(i < plan.kept.chunks ? not_held : offset_of(held, entry));
        if (i >= plan.kept.chunks && plan.local_at.back() == not_held) plan.to_fetch += entry.length;
    }
    return plan;
}
