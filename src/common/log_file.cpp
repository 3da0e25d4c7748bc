#include "common/log_file.h"

#include "common/files.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path log_file_name(const fs::path& folder, unsigned age) {
    if (age == 0) return folder / "torvale.log";
    return folder / ("torvale." + std::to_string(age) + ".log");
}

void move_files_up(const fs::path& folder, unsigned files) {
    std::error_code ignored;
    fs::remove(log_file_name(folder, files - 1), ignored);
    for (unsigned age = files - 1; age > 0; --age) {
        if (fs::exists(log_file_name(folder, age - 1), ignored))
            fs::rename(log_file_name(folder, age - 1), log_file_name(folder, age), ignored);
    }
}

}  // namespace

bool append_log_line(const fs::path& folder, std::string_view line, const log_file_limits& limits) {
    const std::uint64_t adding = line.size() + 1;
    // Refused before anything moves, so that a line too long for any file costs no older lines.
    if (adding > limits.file_bytes) return false;
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path current = log_file_name(folder, 0);
    const std::uint64_t size = fs::file_size(current, error);
    if (!error && size > 0 && size + adding > limits.file_bytes) {
        if (limits.files > 1) {
            move_files_up(folder, limits.files);
        } else {
            fs::remove(current, error);
        }
        // The files could not move (another program holds one): the line is dropped rather than
        // let the file grow without bound.
        const std::uint64_t left = fs::file_size(current, error);
        if (!error && left + adding > limits.file_bytes) return false;
    }
    unique_file file(open_for_append(current));
    if (!file) return false;
    std::string text(line);
    text += '\n';
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    return std::fclose(file.release()) == 0 && written;
}

log_sink log_file_sink(fs::path folder, log_file_limits limits) {
    return [folder = std::move(folder), limits](std::string_view line) {
        append_log_line(folder, line, limits);
    };
}
