/*
 * Makes, reuses and reads back the chunk index stored under a file's digest. index_file tries the
 * stored index first and cuts the file only when that one is absent or does not fit. Either way it
 * fills both the index and the manifest entry, whose size and digest describe the index's own
 * bytes, not the game file's.
 */
#include "release/chunk_store.h"

#include "common/files.h"
#include "common/sha256.h"
#include "release/chunk_file.h"
#include "release/store.h"
#include "support/tool_args.h"

namespace {

manifest_chunks entry_of(const std::string& file_sha256, const std::string& bytes) {
    return manifest_chunks{chunk_index_path(file_sha256), bytes.size(), sha256_hex(bytes)};
}

}  // namespace

bool read_stored_index(const std::filesystem::path& releases, const std::string& file_sha256,
                       chunk_index& index) {
    std::string bytes;
    return read_whole_file(releases / utf8_path(chunk_index_path(file_sha256)), bytes) &&
           read_chunk_index(bytes, index);
}

bool index_file(const std::filesystem::path& bytes, const std::string& file_sha256, std::uint64_t file_size,
                const std::filesystem::path& releases, bool write, indexed_file& out, std::string& error,
                const std::function<void(const std::string&)>& rewritten) {
    const std::string path = chunk_index_path(file_sha256);
    const std::filesystem::path stored = releases / utf8_path(path);
    const chunk_parameters parameters = chunk_parameters_for_size(file_size);
    std::string existing;
    if (read_whole_file(stored, existing)) {
        // A name stands for one file's bytes, so an index under it that reads whole is that
        // file's: cutting again would give the same bytes.
        if (read_chunk_index(existing, out.index) && out.index.file_size == file_size &&
            out.index.parameters == parameters) {
            out.entry = entry_of(file_sha256, existing);
            return true;
        }
        // Told only when a stored index was read but rejected; a missing one is cut without
        // notice.
        if (rewritten) rewritten(path + " is not a usable index of its file: it is written again");
    }
    if (!chunk_file(bytes, parameters, out.index)) {
        error = "cannot read " + path_utf8(bytes) + " to cut it into chunks: " + errno_reason();
        return false;
    }
    // Must come before the write, or an index of changed content would be stored under the old
    // digest.
    if (out.index.file_size != file_size) {
        error = path_utf8(bytes) + " changed while it was being published";
        return false;
    }
    const std::string index_bytes = chunk_index_bytes(out.index);
    out.entry = entry_of(file_sha256, index_bytes);
    std::string reason;
    // Without write the entry is already filled in, so a dry run gets the same values.
    if (write && !write_text_file(stored, index_bytes, &reason)) {
        error = "cannot write " + path_utf8(stored) + ": " + reason;
        return false;
    }
    return true;
}
