#pragma once
// Content-addressed storage of published files: each file lies under "files/<its sha256>".

#include "pack/pack_format.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct stored_file {
    std::string sha256;
    std::uint64_t size = 0;
    std::vector<std::string> sheet_digests;  // with a pack table: one per sheet, in table order
};

// The remote path of a stored file, relative to "releases/".
std::string stored_path(const std::string& sha256);

// Stores `from` in `files_folder` under its digest (with `table` each sheet's range is digested as
// it passes). A copy already there whose bytes are that digest is never written again; otherwise
// the file is copied under a name of its own, proven by its digest, pushed to the disk and only
// then renamed over the final name, so a name never stands for other bytes than its own. False
// with `error` set when the file cannot be read or stored. `digested`, when given, is told the
// size of each piece as it is digested (once per byte of `from`).
bool store_file(const std::filesystem::path& from, const std::filesystem::path& files_folder,
                const pack_table* table, stored_file& out, std::string& error,
                const std::function<void(std::uint64_t)>& digested = {});

// As store_file, but only digests: nothing is written (a dry run).
bool digest_file(const std::filesystem::path& from, const pack_table* table, stored_file& out,
                 std::string& error, const std::function<void(std::uint64_t)>& digested = {});

// Whether `stored` is a plain file holding exactly the bytes of `file` (its size and digest).
bool stored_copy_matches(const std::filesystem::path& stored, const stored_file& file);

// A scratch name beside `path` that no other run or thread uses.
std::filesystem::path unique_temporary(const std::filesystem::path& path);

// Writes `text` to `path` through a temporary file moved over it, so readers see the old or the
// new text, never part of one. On false, `reason` (when given) holds the system's words for why.
bool write_text_file(const std::filesystem::path& path, const std::string& text,
                     std::string* reason = nullptr);

// Writes `text` to `path` and pushes it to the disk, replacing whatever lies there; false with the
// system's words in `reason` (the partial file is removed).
bool write_flushed_file(const std::filesystem::path& path, const std::string& text, std::string& reason);

// The system's words for the last failed C library file call on this thread (errno).
std::string errno_reason();
// The system's words for the last failed operation of common/files.h on this thread.
std::string file_error_reason();
