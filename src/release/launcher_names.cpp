#include "release/launcher_names.h"

#include <algorithm>
#include <cctype>

namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

bool ends_with_any_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

std::filesystem::path temporary_of(const std::filesystem::path& path) {
    return with_suffix(path, temporary_suffix);
}

std::filesystem::path patch_temporary_of(const std::filesystem::path& local) {
    return temporary_of(with_suffix(local, patch_suffix));
}

std::filesystem::path retired_of(const std::filesystem::path& path) {
    return with_suffix(path, retired_suffix);
}

std::optional<std::string_view> temporary_target(std::string_view name) {
    if (name.size() <= temporary_suffix.size() || !name.ends_with(temporary_suffix)) return std::nullopt;
    return name.substr(0, name.size() - temporary_suffix.size());
}

bool looks_like_temporary(std::string_view name) {
    return ends_with_any_case(name, temporary_suffix);
}

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}
