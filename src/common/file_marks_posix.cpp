/*
 * Builds marks from lstat, so a link is judged as itself and rejected by the type checks. mark_of
 * serves single files and marks_of calls it for each path, while folder_mark fills in identity
 * alone. Times are nanoseconds throughout, the unit write_time_resolution answers in too.
 */
#include "common/file_marks.h"

#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// 2 s and 5 ns become 2,000,000,005. The seconds are widened to 64 bits before multiplying, so the
// product does not overflow a narrower time type.
constexpr std::uint64_t nanoseconds(const timespec& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(time.tv_nsec);
}

file_mark mark_from(const struct stat& status) {
    file_mark mark;
    mark.volume = static_cast<std::uint64_t>(status.st_dev);
    mark.number = static_cast<std::uint64_t>(status.st_ino);
    mark.size = static_cast<std::uint64_t>(status.st_size);
    mark.written = nanoseconds(status.st_mtim);
    mark.changed = nanoseconds(status.st_ctim);
    return mark;
}

// Kernel magic numbers of the file systems with coarse write times (linux/magic.h).
constexpr long fat_magic = 0x4d44;
constexpr long exfat_magic = 0x2011BAB0;

}  // namespace

// `mark` is left untouched on false.
bool mark_of(const std::filesystem::path& path, file_mark& mark) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    mark = mark_from(status);
    return true;
}

std::vector<std::optional<file_mark>> marks_of(const std::vector<std::filesystem::path>& paths) {
    // One lstat a file is already what a listing would cost here.
    std::vector<std::optional<file_mark>> marks(paths.size());
    // A path without a mark keeps its empty slot, so result i always belongs to path i.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (file_mark mark; mark_of(paths[i], mark)) marks[i] = mark;
    return marks;
}

bool folder_mark(const std::filesystem::path& path, file_mark& mark) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    // Size and times stay 0: a folder's times move whenever an entry is added or removed, which
    // would make the same folder compare as different.
    mark = file_mark{};
    mark.volume = static_cast<std::uint64_t>(status.st_dev);
    mark.number = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

std::uint64_t write_time_resolution(const std::filesystem::path& folder) {
    struct statfs status {};
    // Too coarse an answer only makes more writes count as the same moment; too fine a one would
    // tell apart times the file system cannot.
    if (::statfs(folder.c_str(), &status) != 0) return 2'000'000'000u;  // unknown: the coarsest
    if (status.f_type == fat_magic) return 2'000'000'000u;
    if (status.f_type == exfat_magic) return 10'000'000u;
    return 1;
}

const char file_mark_kind[] = "posix";
const std::uint64_t file_time_units_per_second = 1'000'000'000;
