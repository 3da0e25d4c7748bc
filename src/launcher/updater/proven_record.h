#pragma once
// The record of proven files: for each game file whose digest the launcher proved (fetched and
// checked, or read whole), the file's mark at that moment, the digest, and the file system's clock
// when the mark was taken. A start then reads only the files whose mark moved; the digest stays the
// truth, the mark only says the bytes cannot have changed since they were proven. The record lives
// in the game folder it describes (so it goes with it), and one that is missing, damaged, made by
// another platform's build or for another folder is taken as empty: everything is read once more.

#include "common/file_marks.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

struct proven_entry {
    file_mark mark;
    std::string sha256;
    std::uint64_t recorded = 0;  // the file system's clock, no later than the mark was taken
};

class proven_record {
public:
    // The record of `game_folder`, or an empty one.
    static proven_record load(const std::filesystem::path& game_folder);

    // The digest the record vouches for at `name` while the file's mark is now `mark`, "" when it
    // cannot: the mark moved, or the file was written or changed so close to the moment of its
    // proof (within `resolution`, the file system's write-time resolution) that a later write
    // could have been stamped with the same times.
    std::string vouched(const std::string& name, const file_mark& mark, std::uint64_t resolution) const;

    void prove(const std::string& name, const file_mark& mark, std::string sha256, std::uint64_t recorded);
    void forget(const std::string& name);
    // Drops the entries of names no longer listed.
    void keep_only(const std::set<std::string>& names);

    const std::map<std::string, proven_entry>& entries() const { return entries_; }

    // Where the rolling check goes on: the first name after this one.
    const std::string& cursor() const { return cursor_; }
    void set_cursor(std::string name) { cursor_ = std::move(name); }

    // Writes the record into `game_folder` whole or not at all; false when it could not.
    bool save(const std::filesystem::path& game_folder) const;

    // The record's bytes, and the record they hold (an empty one unless whole and of `folder`).
    std::string text(const file_mark& folder) const;
    static proven_record parse(std::string_view text, const file_mark& folder);

private:
    std::map<std::string, proven_entry> entries_;
    std::string cursor_;
};
