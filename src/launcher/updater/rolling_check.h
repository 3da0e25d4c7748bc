#pragma once
// The rolling check: while the player looks at a ready page, the files the record vouches for are
// read again, a share at each start, so that a byte changed without moving its file's mark (a disk
// that decays, a tool that put the times back) is found within a few starts and not only by a
// repair. It goes on at the next start from the name where it stopped.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Every recorded byte is read again within this many starts that let the check take its share.
inline constexpr std::uint64_t rolling_check_starts = 10;

struct rolling_outcome {
    std::vector<std::string> damaged;  // files whose bytes no longer match their proven digest
    std::uint64_t bytes_read = 0;
    std::size_t files_read = 0;
    bool stopped = false;  // `stop` was raised before the share was read
};

// Reads the next share of the recorded files of `game_folder` (a tenth of their bytes, at least one
// file), in name order from the record's cursor, wrapping round at the end. A damaged file's entry
// is dropped, so the next run reads it and fetches it again; a file whose mark moved is left to
// the next run, which reads it anyway. The cursor is saved as it goes, so a process that ends
// during the check loses at most a second's reading. Checks `stop` between pieces of 1 MiB.
rolling_outcome roll_check(const std::filesystem::path& game_folder, const std::atomic<bool>& stop);
