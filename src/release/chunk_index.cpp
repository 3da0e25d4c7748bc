/*
 * Writes and reads the binary form of a chunk index, and finds which of its chunks an older copy
 * of the file already holds. Reading checks the head first, then the size the count calls for,
 * then the lengths, and only a true result means the index can be used. held_chunks sorts a copy's
 * chunks by digest and length once, so that each lookup is a binary search giving an offset in
 * that copy.
 */
#include "release/chunk_index.h"

#include "common/failure.h"
#include "release/pack_layout.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// An index without chunks passes only for a file size of 0. The sum is 64 bits wide, so 32-bit
// lengths cannot wrap it.
bool lengths_fit(const chunk_index& index) {
    const chunk_parameters& parameters = index.parameters;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        const std::uint32_t length = index.chunks[i].length;
        const bool last = i + 1 == index.chunks.size();
        // Only the file's end cuts a chunk short of the minimum.
        if (length == 0 || length > parameters.max_size || (!last && length < parameters.min_size))
            return false;
        total += length;
    }
    return total == index.file_size;
}

}  // namespace

std::string chunk_index_bytes(const chunk_index& index) {
    std::string out(chunk_index_magic, sizeof chunk_index_magic);
    out.reserve(chunk_index_size(index.chunks.size()));
    pack_put_le(out, index.parameters.min_size, 4);
    pack_put_le(out, index.parameters.average_size, 4);
    pack_put_le(out, index.parameters.max_size, 4);
    pack_put_le(out, index.file_size, 8);
    pack_put_le(out, index.chunks.size(), 4);
    for (const chunk_entry& chunk : index.chunks) {
        pack_put_le(out, chunk.length, 4);
        out.append(reinterpret_cast<const char*>(chunk.sha256.data()), chunk.sha256.size());
    }
    return out;
}

bool read_chunk_index(std::string_view bytes, chunk_index& index) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < chunk_index_head_size ||
        std::memcmp(in, chunk_index_magic, sizeof chunk_index_magic) != 0) {
        note_failure("not a chunk index");
        return false;
    }
    // The fields follow the 8-byte magic: three sizes at 8, 12 and 16, the file size at 20, the
    // count at 28, and the entries from 32 on.
    index.parameters.min_size = static_cast<std::uint32_t>(pack_get_le(in + 8, 4));
    index.parameters.average_size = static_cast<std::uint32_t>(pack_get_le(in + 12, 4));
    index.parameters.max_size = static_cast<std::uint32_t>(pack_get_le(in + 16, 4));
    index.file_size = pack_get_le(in + 20, 8);
    const std::uint64_t count = pack_get_le(in + 28, 4);
    if (!chunk_parameters_known(index.parameters)) {
        note_failure("the chunk index has parameters this launcher does not cut with");
        return false;
    }
    // Checked before the resize, so a count the bytes do not back up allocates nothing: 3 chunks
    // need exactly 32 + 3 x 36 = 140 bytes. It also keeps the loop below within `bytes`.
    if (bytes.size() != chunk_index_size(count)) {
        note_failure("the chunk index's size does not match its chunk count");
        return false;
    }
    index.chunks.resize(count);
    const unsigned char* entry = in + chunk_index_head_size;
    for (chunk_entry& chunk : index.chunks) {
        chunk.length = static_cast<std::uint32_t>(pack_get_le(entry, 4));
        std::memcpy(chunk.sha256.data(), entry + 4, chunk.sha256.size());
        entry += chunk_index_entry_size;
    }
    if (!lengths_fit(index)) {
        note_failure("the chunk index's lengths do not describe its file");
        return false;
    }
    return true;
}

std::string chunk_index_path(std::string_view file_sha256) {
    return "chunks/" + std::string(file_sha256);
}

held_chunks::held_chunks(const chunk_index& copy) {
    sorted_.reserve(copy.chunks.size());
    // Entries carry no offset of their own; it is the sum of the lengths before them, so it has to
    // be taken in file order, before the sort.
    std::uint64_t offset = 0;
    for (const chunk_entry& entry : copy.chunks) {
        sorted_.push_back(held{entry.sha256, entry.length, offset});
        offset += entry.length;
    }
    std::sort(sorted_.begin(), sorted_.end(), [](const held& a, const held& b) {
        return std::tie(a.sha256, a.length) < std::tie(b.sha256, b.length);
    });
}

std::uint64_t held_chunks::offset_of(const chunk_entry& wanted) const {
    // The comparison must order as the constructor's sort does. lower_bound gives the first chunk
    // not below the wanted one, which may be a different chunk, hence the equality test after it.
    // Where the copy repeats a chunk, any of its offsets serves, as the bytes are the same.
    const auto found =
        std::lower_bound(sorted_.begin(), sorted_.end(), wanted, [](const held& a, const chunk_entry& b) {
            return std::tie(a.sha256, a.length) < std::tie(b.sha256, b.length);
        });
    return found != sorted_.end() && found->sha256 == wanted.sha256 && found->length == wanted.length
               ? found->offset
               : chunk_not_held;
}
