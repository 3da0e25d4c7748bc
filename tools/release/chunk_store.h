#pragma once
// The chunk indexes a publication stores beside its files: "chunks/<file sha256>" under
// "releases/", immutable like the files, so a player holding an older copy of a big file fetches
// only the chunks it lacks.

#include "release/chunk_index.h"
#include "release/manifest_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Files from this size up get an index. Below it a small edit already costs most of the file
// once the index, the extra requests and the manifest member every player reads on every start
// are paid (docs/performance.md has the measurement).
inline constexpr std::uint64_t chunked_file_threshold = 1024 * 1024;

struct indexed_file {
    chunk_index index;
    manifest_chunks entry;  // the manifest's member naming the stored index
};

// Gives the index of the file of digest `file_sha256` and `file_size`, cutting `bytes` (the
// stored copy, or the build's file in a dry run). An index already under its name, readable and
// of the parameters for this size, is reused and not written again; `rewritten` (may be empty) is
// told when one was there but unusable. With `write` false nothing is written. False with `error`
// set when the bytes cannot be read or the index cannot be stored.
bool index_file(const std::filesystem::path& bytes, const std::string& file_sha256, std::uint64_t file_size,
                const std::filesystem::path& releases, bool write, indexed_file& out, std::string& error,
                const std::function<void(const std::string&)>& rewritten = {});

// The index stored for `file_sha256` under `releases`, when there is a usable one.
bool read_stored_index(const std::filesystem::path& releases, const std::string& file_sha256,
                       chunk_index& index);
