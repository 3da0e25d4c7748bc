#pragma once
// The launcher's log on disk: a few files of bounded size in one folder, the newest lines in
// "torvale.log", older ones in "torvale.1.log", "torvale.2.log" and so on.

#include "common/log.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

struct log_file_limits {
    std::uint64_t file_bytes = 1'048'576;  // no file grows past this
    unsigned files = 3;                    // the current file and its older copies
};

// Appends `line` and a line feed to `folder`/"torvale.log" (creating the folder when missing).
// When the line would take the file past its limit, the files move up one first and the oldest
// is dropped; when they cannot move, the line is dropped instead. The file is opened and closed
// for each line, so no handle stays open between lines (the removal can take the folder while a
// launcher runs), and never through a link planted at its name. False when nothing was written.
bool append_log_line(const std::filesystem::path& folder, std::string_view line,
                     const log_file_limits& limits);

// A sink that appends every line to the files in `folder`.
log_sink log_file_sink(std::filesystem::path folder, log_file_limits limits = {});
