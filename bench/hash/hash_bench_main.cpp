// Hashes one file the way the launcher does (file_range_sha256: 1 MiB reads into one buffer) and
// prints the digest and the throughput; with "portable", also once with the portable block code.
//   hash_bench <file> [rounds] [portable]
// With --files, hashes every file of a folder the way the game check does (files_sha256: several
// at once), and once more one file after another on one thread:
//   hash_bench --files <folder> [rounds]
// The best of the rounds is printed, so a warm page cache is measured rather than the disk.

#include "common/files.h"
#include "common/sha256.h"
#include "common/sha256_blocks.h"
#include "common/sha256_file.h"
#include "cpu_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t read_size = 1 << 20;

// The launcher's own path for a whole file.
std::string hash_as_launcher(std::FILE* file, std::uint64_t size) {
    return file_range_sha256(file, 0, size);
}

// The same reads with a chosen block implementation.
std::string hash_with(sha256_block_function blocks, std::FILE* file, std::uint64_t size) {
    if (!seek_to(file, 0)) return {};
    sha256_hasher hasher(blocks);
    const auto buffer = std::make_unique<std::uint8_t[]>(read_size);
    while (size > 0) {
        const std::size_t chunk = size < read_size ? static_cast<std::size_t>(size) : read_size;
        if (std::fread(buffer.get(), 1, chunk, file) != chunk) return {};
        hasher.update(buffer.get(), chunk);
        size -= chunk;
    }
    return finish_hex(hasher);
}

template <typename Hash>
void measure(const char* label, int rounds, std::uint64_t size, Hash hash) {
    double best_wall = 1e100, best_cpu = 1e100;
    std::string digest;
    for (int round = 0; round < rounds; ++round) {
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        digest = hash();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        best_wall = std::min(best_wall, wall.count());
        best_cpu = std::min(best_cpu, process_cpu_seconds() - cpu_start);
    }
    const double mib = static_cast<double>(size) / (1 << 20);
    std::printf("%-20s %s  wall %7.3f s (%7.1f MiB/s)  cpu %7.3f s (%7.1f MiB/s)\n", label, digest.c_str(),
                best_wall, mib / best_wall, best_cpu, mib / best_cpu);
}

// One text for all the digests, so that two ways of hashing a folder can be told apart at a glance.
std::string digest_of_digests(const std::vector<std::string>& digests) {
    sha256_hasher hasher;
    for (const std::string& digest : digests) hasher.update(digest.data(), digest.size());
    return finish_hex(hasher);
}

int bench_folder(const std::filesystem::path& folder, int rounds) {
    std::vector<std::filesystem::path> paths;
    std::uint64_t size = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        paths.push_back(entry.path());
        size += entry.file_size();
    }
    std::sort(paths.begin(), paths.end());
    if (error || paths.empty()) {
        std::fprintf(stderr, "hash_bench: no files in %s\n", folder.string().c_str());
        return 1;
    }
    std::printf("%s, %zu files, %llu bytes, SHA extensions: %s, digest threads: up to %u\n",
                folder.string().c_str(), paths.size(), static_cast<unsigned long long>(size),
                sha_extensions_available() ? "yes" : "no", most_digest_threads);
    measure("files_sha256", rounds, size, [&] { return digest_of_digests(files_sha256(paths)); });
    measure("one by one", rounds, size, [&] {
        std::vector<std::string> digests;
        for (const auto& path : paths) digests.push_back(file_sha256(path));
        return digest_of_digests(digests);
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--files") {
        return bench_folder(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: hash_bench <file> [rounds]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    const unique_file file(open_file(path, "rb"));
    if (error || !file) {
        std::fprintf(stderr, "hash_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("%s, %llu bytes, SHA extensions: %s\n", argv[1], static_cast<unsigned long long>(size),
                sha_extensions_available() ? "yes" : "no");
    measure("file_range_sha256", rounds, size, [&] { return hash_as_launcher(file.get(), size); });
    if (argc > 3 && std::string(argv[3]) == "portable") {
        measure("portable blocks", 1, size,
                [&] { return hash_with(sha256_blocks_portable, file.get(), size); });
    }
    return 0;
}
