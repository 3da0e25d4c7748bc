#pragma once
// What tells, without reading a byte of it, that a file is still the one whose digest was taken:
// the file itself (volume and file number, which a replacement by rename or copy changes), its size,
// and the times the file system stamps on every write (the last write) and on every change of the
// file, its times put back included (the change time; none on FAT). Times are in the file system's
// own unit and clock (100 ns on Windows, 1 ns elsewhere), compared only with each other.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct file_mark {
    std::uint64_t volume = 0;
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    std::uint64_t changed = 0;
    bool operator==(const file_mark&) const = default;
};

// The mark of the plain file at `path`, never of what a link there points to; false for a link, a
// folder, a missing file or when the system does not say.
bool mark_of(const std::filesystem::path& path, file_mark& mark);

// The marks of many files, in the order of `paths`, each as mark_of gives it (none where it gives
// none). A start marks every game file: on Windows each folder is listed once instead of each file
// being opened, which under Wine is a round trip to its server per open.
std::vector<std::optional<file_mark>> marks_of(const std::vector<std::filesystem::path>& paths);

// The volume and number of the folder at `path` itself (a link there is not followed): two
// folders of the same path are told apart. false when the system does not say.
bool folder_mark(const std::filesystem::path& path, file_mark& mark);

// The file system's own clock now, read from the write time of a small file made and removed in
// `folder` under the name `probe`: the clock a later write to any file there is stamped by. false
// when the probe cannot be written.
bool file_system_now(const std::filesystem::path& folder, const std::filesystem::path& probe,
                     std::uint64_t& now);

// How far apart two writes must be for the file system to stamp them differently, in its time
// unit: 2 s on FAT, 10 ms on exFAT, the unit itself on the others (whose clock ticks stamp equal
// times, which the caller treats as the same moment).
std::uint64_t write_time_resolution(const std::filesystem::path& folder);

// The platform whose marks these are ("windows", "posix"): a record of marks taken by another
// cannot be compared.
extern const char file_mark_kind[];
// The file system's time units in a second.
extern const std::uint64_t file_time_units_per_second;
