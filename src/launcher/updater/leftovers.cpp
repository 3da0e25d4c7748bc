#include "launcher/updater/leftovers.h"

#include "common/files.h"
#include "common/log.h"
#include "common/name_case.h"
#include "release/launcher_names.h"

#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace {

std::set<std::u16string> kept_keys(const std::vector<file_entry>& listed, std::string_view pack_name) {
    std::set<std::u16string> keys;
    for (const file_entry& file : listed) keys.insert(same_file_key(file.name));
    if (!pack_name.empty()) keys.insert(same_file_key(pack_name));
    return keys;
}

}  // namespace

void remove_leftovers(const std::filesystem::path& game_folder, const std::vector<file_entry>& listed,
                      std::string_view pack_name) {
    const std::set<std::u16string> kept = kept_keys(listed, pack_name);
    std::error_code error;
    for (std::filesystem::directory_iterator entries(game_folder, error), end; !error && entries != end;
         entries.increment(error)) {
        if (!entries->is_regular_file(error) || entries->is_symlink(error)) continue;
        const std::u8string name = entries->path().filename().u8string();
        const std::string text(name.begin(), name.end());
        const std::optional<std::string_view> target = temporary_target(text);
        if (!target || kept.count(same_file_key(*target)) != 0) continue;
        if (remove_file(entries->path()))
            log_line("update: " + text + " removed, left by an earlier release");
    }
}
