#pragma once
// A file cut into chunks in one sequential read, each chunk's digest taken as it passes: the
// index torvale-release publishes, and the launcher's view of the copy it already holds.

#include "release/chunk_index.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Cuts the open file from its current position to its end. False when a read fails.
bool chunk_open_file(std::FILE* file, chunk_parameters parameters, chunk_index& index);

// Cuts the file at `path`; false when it cannot be opened or read.
bool chunk_file(const std::filesystem::path& path, chunk_parameters parameters, chunk_index& index);

// The index of bytes held in memory (tests and small files).
chunk_index chunk_bytes(std::string_view bytes, chunk_parameters parameters);
