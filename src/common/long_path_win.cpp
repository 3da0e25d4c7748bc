#include "common/long_path.h"

#include <algorithm>
#include <string>

namespace {

// Short of the 248 characters a folder's path may have, with room for the names the launcher puts
// beside a file (".patch.new").
constexpr std::size_t long_from = 200;

}  // namespace

std::filesystem::path long_path(const std::filesystem::path& path) {
    if (path.native().size() < long_from) return path;
    return extended_path(path);
}

std::filesystem::path extended_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.rfind(L"\\\\?\\", 0) == 0 || !path.is_absolute()) return path;
    std::wstring normal = path.lexically_normal().native();
    std::replace(normal.begin(), normal.end(), L'/', L'\\');
    if (normal.rfind(L"\\\\", 0) == 0) return std::filesystem::path(L"\\\\?\\UNC\\" + normal.substr(2));
    return std::filesystem::path(L"\\\\?\\" + normal);
}
