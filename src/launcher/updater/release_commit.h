#pragma once
// The end of a run that fetched a release: every new file waits, proven, at its name + ".new",
// and one short step moves them all into place, or none when one of them cannot be replaced. A
// run that stops half way through the moves leaves proven ".new" files the next run moves.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A proven new file and the file it replaces.
struct staged_file {
    std::string name;  // UTF-8, for the log and the player
    std::filesystem::path temporary;
    std::filesystem::path target;
    // Set: a file that vouches for the target's bytes (the pack's digest file), removed just before
    // the move, so that a run killed between the move and a new one leaves none rather than one
    // naming bytes the folder no longer holds.
    std::filesystem::path vouched_by = {};
    std::string sha256 = {};  // the digest the temporary was proven by
};

// How long the commit waits for a file another program holds: `tries` looks, `pause_ms` apart.
struct replace_wait {
    unsigned tries;
    unsigned pause_ms;
};
// Five looks over ten seconds: a scanner reading a fresh file, or a game that is closing, lets go
// within that; a game the player still plays does not, and is named instead.
inline constexpr replace_wait product_replace_wait{5, 2'500};
// The wait every commit applies: the product's, unless a test shortens it before any run.
extern replace_wait commit_replace_wait;

struct commit_result {
    enum class end {
        moved,   // every staged file is in place
        in_use,  // `file` is held by another program; nothing was moved
        failed   // a target cannot be replaced, or a move was refused; see the log
    };
    end outcome = end::failed;
    std::string file;       // the file that stopped the commit
    std::size_t moved = 0;  // staged files moved, from the first on
};

// Checks that every temporary is still a plain file of its own and every target can be replaced,
// waiting a bounded time for held ones, then moves
// every staged file in order. Files already moved stay moved when a later move is refused: their
// ".new" files are gone, the others' wait for the next run.
commit_result commit_release(const std::vector<staged_file>& staged);
