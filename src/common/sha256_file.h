#pragma once
// The digest text of files on disk: a range of an open file, a whole file, and many files at once.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The digest text of exactly `length` bytes of `file` from `offset`, read in 1 MiB pieces; "" when
// the file cannot be positioned there or a read comes back short. The file's position afterwards
// is unspecified.
std::string file_range_sha256(std::FILE* file, std::uint64_t offset, std::uint64_t length);

// The digest text of a whole file, "" if it cannot be opened or read.
std::string file_sha256(const std::filesystem::path& path);

// Files digested at once, at most this many; each reader holds one 1 MiB buffer. Four SHA-256
// cores outrun most disks, so more threads would only add buffers.
inline constexpr unsigned most_digest_threads = 4;

// The digest texts of whole files, in the order of `paths` ("" for a file that cannot be opened
// or read). Several files are digested at once, on up to as many threads as the machine has
// cores and at most most_digest_threads.
std::vector<std::string> files_sha256(const std::vector<std::filesystem::path>& paths);
