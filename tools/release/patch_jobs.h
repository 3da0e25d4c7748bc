#pragma once
// Making a publication's patches on every core: each file's patches are one job, jobs run on up
// to as many threads as the machine has cores, and a job starts only while the bytes the running
// jobs hold stay within a budget (a patch holds its old and new file and the patch in memory).
// Lines and warnings are handed on in file order once every job has ended, so the output reads the
// same whatever the threads did.

#include "release/patch_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct patch_job {
    manifest_file* file;                      // the entry the patches are added to
    std::filesystem::path new_bytes;          // the stored copy, or the build's file in a dry run
    const chunk_index* index;                 // the new file's chunk index; null: none
    const std::vector<std::string>* earlier;  // the file's digests in earlier releases
};

// The memory the running jobs may hold together; one job alone may hold more.
inline constexpr std::uint64_t patch_memory_budget = std::uint64_t{1} << 30;

struct patch_run {
    const std::filesystem::path& releases;
    bool write;
    std::function<void(const std::string&)> report;
    std::function<void(const std::string&)> warn;
    // Told as each job starts: jobs started so far, their count, the file's name and size.
    std::function<void(std::size_t, std::size_t, const std::string&, std::uint64_t)> started;
};

// Runs every job; "" on success, else the first failure in file order (a patch that could not be
// stored).
std::string make_patches(const std::vector<patch_job>& jobs, const patch_run& run);
