/*
 * Stamps a fresh probe file by writing one byte, takes its write time through mark_of, then
 * removes it.
 */
#include "common/file_marks.h"

#include "common/files.h"

#include <cstdio>

bool file_system_now(const std::filesystem::path& folder, const std::filesystem::path& probe,
                     std::uint64_t& now) {
    const std::filesystem::path path = folder / probe;
    {
        unique_file file(create_fresh_file(path));
        if (!file || std::fputc('.', file.get()) == EOF || std::fflush(file.get()) != 0) return false;
    }
    // `now` is assigned only if the mark succeeds; the probe is removed either way.
    file_mark mark;
    const bool stamped = mark_of(path, mark);
    remove_file(path);
    if (stamped) now = mark.written;
    return stamped;
}
