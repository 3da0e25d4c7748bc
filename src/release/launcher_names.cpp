/*
 * Builds the names of the launcher's side files by appending fixed suffixes, and recognises such
 * names again. The builders work on the path text alone, while is_plain_file and usable_temporary
 * ask the file system. scratch_name_clash judges a game file's name by the same suffixes the
 * builders append, so changing one reaches both sides.
 */
#include "release/launcher_names.h"

#include "common/files.h"

#include <algorithm>
#include <cctype>

namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

// The length test comes first, since stepping back from the end of a shorter text would leave it.
bool ends_with_any_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          // tolower is undefined for negative values other than EOF, which a plain
                          // char of a non-ASCII name can hold.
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
    // Case counts here, unlike in looks_like_temporary: "a.dat.NEW" gives nothing,
    // "a.dat.patch.new" gives "a.dat.patch".
    if (name.size() <= temporary_suffix.size() || !name.ends_with(temporary_suffix)) return std::nullopt;
    return name.substr(0, name.size() - temporary_suffix.size());
}

bool looks_like_temporary(std::string_view name) {
    return ends_with_any_case(name, temporary_suffix);
}

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    // With the error code a missing file is simply not regular, and nothing is thrown.
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

bool usable_temporary(const std::filesystem::path& path, std::uint64_t most_bytes) {
    const unique_file file(open_existing_file(path));
    std::uint64_t length = 0;
    return file && file_length(file.get(), length) && length <= most_bytes;
}

std::string scratch_name_clash(std::string_view name, const std::function<bool(std::string_view)>& listed) {
    if (looks_like_temporary(name))
        return "the launcher writes its temporaries under names ending in \".new\"";
    if (name.size() > patch_suffix.size() && ends_with_any_case(name, patch_suffix)) {
        // The target keeps its spelling: for "A.DAT.PATCH" `listed` is asked about "A.DAT", so it
        // must ignore case itself.
        const std::string_view target = name.substr(0, name.size() - patch_suffix.size());
        if (listed(target))
            return "the launcher fetches a patch of \"" + std::string(target) + "\" to \"" +
                   std::string(name) + ".new\", where this file's own download would wait";
    }
    return "";
}
