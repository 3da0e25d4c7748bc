/*
 * Reads whole files into strings, and replaces state files through a fresh copy that is flushed
 * and closed before the move.
 */
#include "common/files.h"

bool read_whole_file(const std::filesystem::path& path, std::string& bytes) {
    const unique_file in(open_file(path, "rb"));
    if (!in) return false;
    bytes.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, got);
    // fread also returns 0 on an error, so only ferror tells a complete read from one that broke
    // off.
    return std::ferror(in.get()) == 0;
}

bool write_state_file(const std::filesystem::path& target, const std::filesystem::path& fresh,
                      std::string_view text) {
    {
        const unique_file out(create_fresh_file(fresh));
        if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
            !flush_to_disk(out.get())) {
            remove_file(fresh);
            return false;
        }
    }
    return replace_file(fresh, target);
}
