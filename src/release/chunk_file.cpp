/*
 * Builds a chunk_index from an open file, a path or bytes in memory. For a file, each read goes
 * first to content_chunker, which appends the lengths of the chunks that end in it, then to
 * chunk_digester, which hashes the same bytes and turns those lengths into entries. Both carry the
 * open chunk over to the next read, so one pass and one buffer are enough.
 */
#include "release/chunk_file.h"

#include "common/files.h"
#include "common/sha256.h"

#include <memory>
#include <vector>

namespace {

constexpr std::size_t read_size = 1 << 20;

// Turns the chunker's cut lengths into entries, hashing the bytes of the chunk under way as they
// are read: a chunk may begin in one read and end several reads later.
class chunk_digester {
public:
    explicit chunk_digester(chunk_index& index) : index_(index) {}

    void take(const std::uint8_t* data, std::size_t size, const std::vector<std::uint32_t>& cuts) {
        for (; next_cut_ < cuts.size(); ++next_cut_) {
            // `cuts` grows over all reads, and next_cut_ marks the first length without an entry.
            // If a 1,500,000-byte chunk began with the previous 1 MiB read, in_chunk_ is 1,048,576
            // and want is 451,424.
            const std::size_t want = cuts[next_cut_] - in_chunk_;
            if (want > size) break;
            hasher_.update(data, want);
            index_.chunks.push_back(chunk_entry{cuts[next_cut_], hasher_.finish()});
            hasher_ = sha256_hasher();
            in_chunk_ = 0;
            data += want;
            size -= want;
        }
        hasher_.update(data, size);
        in_chunk_ += size;
    }

private:
    chunk_index& index_;
    sha256_hasher hasher_;
    std::size_t next_cut_ = 0;
    std::size_t in_chunk_ = 0;
};

}  // namespace

bool chunk_open_file(std::FILE* file, chunk_parameters parameters, chunk_index& index) {
    index = chunk_index{parameters, 0, {}};
    content_chunker chunker(parameters);
    chunk_digester digester(index);
    std::vector<std::uint32_t> cuts;
    const auto buffer = std::make_unique<std::uint8_t[]>(read_size);
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, read_size, file);
        if (got == 0) break;
        chunker.feed(buffer.get(), got, cuts);
        digester.take(buffer.get(), got, cuts);
        index.file_size += got;
    }
    // fread gives 0 at the end and on an error alike; after an error the index holds only part of
    // the file.
    if (std::ferror(file)) return false;
    chunker.finish(cuts);
    // The last chunk's bytes are hashed by now, so want is 0 and this only adds its entry; an
    // empty file gets none.
    digester.take(buffer.get(), 0, cuts);
    return true;
}

bool chunk_file(const std::filesystem::path& path, chunk_parameters parameters, chunk_index& index) {
    const unique_file file(open_file(path, "rb"));
    return file && chunk_open_file(file.get(), parameters, index);
}

chunk_index chunk_bytes(std::string_view bytes, chunk_parameters parameters) {
    chunk_index index{parameters, bytes.size(), {}};
    std::size_t at = 0;
    for (const std::uint32_t length :
         cut_chunks(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), parameters)) {
        sha256_hasher hasher;
        hasher.update(bytes.data() + at, length);
        index.chunks.push_back(chunk_entry{length, hasher.finish()});
        at += length;
    }
    return index;
}
