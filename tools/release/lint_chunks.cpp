/*
 * Holds the chunk indexes a manifest names against the stored bytes of their files. The public
 * function walks windows.files and hands each entry to check_index, which looks at the index's own
 * digest, its parse and its file size before file_fault opens the stored file. file_fault hashes
 * that file chunk by chunk, then cuts it afresh and lets same_cuts compare the two results.
 * Findings gather in one vector passed by reference, so they keep manifest order.
 */
#include "common/failure.h"
#include "common/files.h"
#include "common/json.h"
#include "common/sha256.h"
#include "release/chunk_file.h"
#include "release/lint.h"
#include "release/lint_paths.h"
#include "support/tool_args.h"

#include <vector>

namespace {

// Lengths are enough here: both lists start at byte 0, so equal lengths in the same order mean
// equal cut points. Lengths 4, 6 and 6, 4 both cover 10 bytes but already differ at the first
// chunk.
bool same_cuts(const chunk_index& a, const chunk_index& b) {
    if (a.chunks.size() != b.chunks.size()) return false;
    for (std::size_t i = 0; i < a.chunks.size(); ++i)
        if (a.chunks[i].length != b.chunks[i].length) return false;
    return true;
}

// Why the index does not describe the stored file; empty when it does or the file cannot be read.
std::string file_fault(const chunk_index& index, const std::filesystem::path& file) {
    const unique_file in(open_file(file, "rb"));
    if (!in) return "";
    std::vector<char> buffer;
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        const chunk_entry& chunk = index.chunks[i];
        // Reading runs straight on without seeking, so a chunk is hashed from where the one before
        // it ended. With lengths 4 and 6 the second is reported as bytes 4 to 10, the end being
        // exclusive.
        buffer.resize(chunk.length);
        if (std::fread(buffer.data(), 1, buffer.size(), in.get()) != buffer.size())
            return "the stored file ends within chunk " + std::to_string(i) +
                   ": the launcher cannot assemble it";
        sha256_hasher hasher;
        hasher.update(buffer.data(), buffer.size());
        if (hasher.finish() != chunk.sha256)
            return "chunk " + std::to_string(i) + " (bytes " + std::to_string(at) + " to " +
                   std::to_string(at + chunk.length) +
                   ") is not the file's bytes: a file assembled from the index never matches its digest";
        at += chunk.length;
    }
    chunk_index cut;
    // Reached once the listed chunks have matched, so this finding is about how much of an old
    // copy can be reused, not about a wrong file. The new cut must use the index's own parameters,
    // or the lengths could not be compared.
    if (chunk_file(file, index.parameters, cut) && !same_cuts(cut, index))
        return "not cut where the chunker cuts: a player's old copy matches fewer chunks than it holds";
    return "";
}

void check_index(const json_value& entry, const std::string& where, const std::filesystem::path& releases,
                 std::vector<std::string>& findings) {
    const json_value& member = entry.member("chunks");
    const json_value& path = member.member("path");
    if (member.kind != json_kind::object || path.kind != json_kind::string || !local_path(path.text)) return;
    std::string bytes;
    if (!read_whole_file(releases / utf8_path(path.text), bytes)) return;
    const std::string digest = sha256_hex(bytes);
    // Does not return: a wrong digest still leaves the content worth checking, so one index can
    // yield two findings.
    if (digest != member.text_or("sha256", ""))
        findings.push_back(where + ".sha256: the stored index's digest is " + digest +
                           ": the launcher refuses the index and fetches the file whole");
    chunk_index index;
    // The finding below quotes last_failure(), so a reason left by an earlier index must be gone
    // before the parse.
    clear_failure();
    if (!read_chunk_index(bytes, index)) {
        findings.push_back(where + ": " + last_failure() + ": the file is fetched whole");
        return;
    }
    const json_value& size = entry.member("size");
    // The manifest's number is a double, hence the conversion. A mismatch ends the check, since
    // comparing chunks would only repeat it.
    if (size.kind == json_kind::number && static_cast<double>(index.file_size) != size.number) {
        findings.push_back(where + ": describes a file of " + std::to_string(index.file_size) +
                           " bytes, not the entry's size: the file is fetched whole");
        return;
    }
    const json_value& file = entry.member("path");
    if (file.kind != json_kind::string || !local_path(file.text)) return;
    if (const std::string fault = file_fault(index, releases / utf8_path(file.text)); !fault.empty())
        findings.push_back(where + ": " + fault);
}

}  // namespace

std::vector<std::string> lint_chunk_indexes(std::string_view body,
                                            const std::filesystem::path& releases_folder) {
    std::vector<std::string> findings;
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest)) return findings;
    const json_value& files = manifest.member("windows").member("files");
    for (std::size_t i = 0; i < files.items.size(); ++i)
        check_index(files.items[i], "windows.files[" + std::to_string(i) + "].chunks", releases_folder,
                    findings);
    return findings;
}
