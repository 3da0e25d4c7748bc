#pragma once
// SHA-256 (FIPS 180-4) and the digest text every file of the launcher is identified by:
// 64 lower-case hexadecimal characters, compared byte for byte; "" stands for "no digest".

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Compresses `count` 64-byte blocks into the eight state words.
using sha256_block_function = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

class sha256_hasher {
public:
    // Uses the fastest block implementation this processor runs.
    sha256_hasher();
    // Uses the given one (tests compare the implementations).
    explicit sha256_hasher(sha256_block_function blocks);
    // Feeds bytes. Ignored once the hasher has been finished.
    void update(const void* data, std::size_t size);
    // The digest of everything fed so far. A hasher finishes once: a second call gives 32 zero
    // bytes, like a finished platform hash object, so misuse shows up as a digest that never matches.
    std::array<std::uint8_t, 32> finish();

private:
    sha256_block_function blocks_;
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t total_size_ = 0;
    bool finished_ = false;
};

// The 64-character lower-case digest text of the hasher's data; finishes the hasher.
std::string finish_hex(sha256_hasher& hasher);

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
