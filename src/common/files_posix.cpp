#include "common/files.h"

#include <unistd.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0;
}

bool flush_to_disk(std::FILE* file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool file_length(std::FILE* file, std::uint64_t& length) {
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0 || status.st_size < 0) return false;
    length = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool stamp_of(std::FILE* file, file_stamp& stamp) {
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0) return false;
    stamp.volume = static_cast<std::uint64_t>(status.st_dev);
    stamp.number = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.written = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000u +
                    static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    return true;
}
