#include "common/files.h"

bool read_whole_file(const std::filesystem::path& path, std::string& bytes) {
    const unique_file in(open_file(path, "rb"));
    if (!in) return false;
    bytes.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, got);
    return std::ferror(in.get()) == 0;
}
