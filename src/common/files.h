#pragma once
// The few file operations whose portable forms are not good enough: wide paths on Windows,
// 64-bit positioning, replacing a file in one step and pushing written bytes to the disk.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Moves `from` over `to` in one step, replacing `to` if it exists.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's number for why the last file operation on this thread failed (GetLastError on
// Windows, errno elsewhere), for the log.
int last_file_error();

// Deletes one file; false if it could not be deleted (including when it does not exist).
bool remove_file(const std::filesystem::path& path);

// Hands the stream's buffered bytes to the system and waits until the system has them on disk.
bool flush_to_disk(std::FILE* file);

// std::fopen with a path that may hold any character the file system allows; nullptr on failure.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Creates `path` anew and opens it for binary writing: whatever lies there (a leftover, another
// run's file, a link) is removed first, the link itself and never what it points to, and the file
// is then created exclusively, so nothing already there is ever written through. nullptr when
// either step fails, for example while another process holds the old file open.
std::FILE* create_fresh_file(const std::filesystem::path& path);

// Opens an existing `path` for reading and writing in binary, at its start, but only when it is a
// plain file of its own, as open_for_append asks; a link is not followed but refused. nullptr when
// refused, missing or not openable.
std::FILE* open_existing_file(const std::filesystem::path& path);

// Cuts the open file to `length` bytes (buffered bytes are handed to the system first).
bool cut_file(std::FILE* file, std::uint64_t length);

// Opens `path` for appending in binary, creating it when missing, but only when it is a plain
// file of its own: a link (symbolic or hard) or anything else planted at the name is refused, so
// the bytes never land in another file. nullptr when refused or when it cannot be opened.
std::FILE* open_for_append(const std::filesystem::path& path);

// Whether a file could be moved over `target` now. On Windows a running program's executable, or a
// file another program opened without sharing it for writing and deletion, is `in_use`; a missing
// target is `possible`; a folder is `refused`. Elsewhere nothing refuses a rename over an open
// file, so a lock taken on the target with flock stands in for a holding program (that is how
// tests hold one). The answer can change the moment after; the move itself still decides.
enum class replace_check {
    possible,
    in_use,
    refused
};
replace_check can_replace_file(const std::filesystem::path& target);

// Bytes the current user may still write on the volume that holds `folder`; false when the
// system does not say.
bool free_space(const std::filesystem::path& folder, std::uint64_t& bytes);

// The volume that holds `folder` as a player names it: its drive ("C:") on Windows, the folder
// it is mounted at elsewhere; "" when the system does not say.
std::string volume_name(const std::filesystem::path& folder);

// Positions the stream at `offset` from its start, beyond 2 GiB too.
bool seek_to(std::FILE* file, std::uint64_t offset);

// The length of the open file, from its handle rather than its name.
bool file_length(std::FILE* file, std::uint64_t& length);

// What tells one version of a file from another: the file itself (volume and file number, which
// a replacement by rename changes), its size and the time of its last write.
struct file_stamp {
    std::uint64_t volume = 0;
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    bool operator==(const file_stamp&) const = default;
};

// The stamp of the open file; false when the system does not say.
bool stamp_of(std::FILE* file, file_stamp& stamp);

// Owner of an open stream: closes it when it goes out of scope.
struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// Puts `text` at `target` whole or not at all: written to `fresh` anew (nothing lying there is
// written through), on the disk, then moved over `target`, which a link at that name never
// redirects. false when any step fails; `target` is then as it was.
bool write_state_file(const std::filesystem::path& target, const std::filesystem::path& fresh,
                      std::string_view text);

// What lies at `path` itself, a link never followed: a folder of its own, nothing, or anything
// else (a symbolic link, a junction or other reparse point, a file). A folder to write in is only
// ever the first kind.
enum class folder_kind {
    folder,
    missing,
    other
};
folder_kind folder_kind_at(const std::filesystem::path& path);

// Reads the whole file into `bytes`; false when it cannot be opened or read to its end.
bool read_whole_file(const std::filesystem::path& path, std::string& bytes);
