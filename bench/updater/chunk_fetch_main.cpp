// What a player holding OLD fetches for NEW through NEW's chunk index: the index itself and every
// chunk of NEW that OLD lacks (found by digest wherever it lies in OLD), asked for as runs of
// adjacent chunks, one byte range each. Both are cut with the parameters torvale-release gives NEW.
//   chunk_fetch OLD NEW
// Prints one line: new=BYTES index=BYTES chunks=N new_chunks=BYTES runs=N average=BYTES
#include "release/chunk_file.h"

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: chunk_fetch OLD NEW\n", stderr);
        return 2;
    }
    const std::filesystem::path old_path(argv[1]);
    const std::filesystem::path new_path(argv[2]);
    std::error_code error;
    const std::uintmax_t new_size = std::filesystem::file_size(new_path, error);
    if (error) {
        std::fprintf(stderr, "chunk_fetch: cannot read %s\n", argv[2]);
        return 1;
    }
    const chunk_parameters parameters = chunk_parameters_for_size(new_size);
    chunk_index old_index;
    chunk_index new_index;
    if (!chunk_file(old_path, parameters, old_index) || !chunk_file(new_path, parameters, new_index)) {
        std::fputs("chunk_fetch: cannot read the files\n", stderr);
        return 1;
    }
    std::set<std::array<std::uint8_t, 32>> held;
    for (const chunk_entry& chunk : old_index.chunks) held.insert(chunk.sha256);
    std::uint64_t fetched = 0;
    std::uint64_t runs = 0;
    bool in_run = false;
    for (const chunk_entry& chunk : new_index.chunks) {
        const bool missing = !held.count(chunk.sha256);
        if (missing) fetched += chunk.length;
        if (missing && !in_run) ++runs;
        in_run = missing;
    }
    std::printf("new=%llu index=%llu chunks=%zu new_chunks=%llu runs=%llu average=%u\n",
                static_cast<unsigned long long>(new_size),
                static_cast<unsigned long long>(chunk_index_size(new_index.chunks.size())),
                new_index.chunks.size(), static_cast<unsigned long long>(fetched),
                static_cast<unsigned long long>(runs), parameters.average_size);
    return 0;
}
