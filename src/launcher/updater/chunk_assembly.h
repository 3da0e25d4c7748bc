#pragma once
// A changed file made from chunks: the new file is written strictly in index order, the chunks
// the local copy holds copied from it and the rest fetched by byte ranges of the published file,
// neighbours in one request; every chunk is checked as it is read or arrives, and the whole file
// is proven at the end by its own digest.

#include "launcher/updater/chunk_plan.h"
#include "launcher/updater/manifest.h"

#include <cstdint>
#include <filesystem>
#include <string>

enum class assembly_end {
    made,       // `temporary` holds the file, proven and on disk
    broke_off,  // the site was busy or a transfer broke off: `temporary` holds the chunks proven so far
    surprise    // something the road cannot go on with; last_failure says what
};

// Writes `temporary` after `plan`, fetching the missing chunks from `url`, the published file.
assembly_end assemble_file(const std::string& url, const file_entry& file, const std::filesystem::path& local,
                           const std::filesystem::path& temporary, const chunk_plan& plan);

// "131 KB", "9.1 MB", "2.0 GB": a size as the log says it.
std::string size_words(std::uint64_t bytes);
