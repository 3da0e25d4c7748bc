#include "launcher/updater/patch_road.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "launcher/updater/patch_apply.h"
#include "release/launcher_names.h"

road_end fetch_by_patch(const std::string& releases_url, const file_entry& file, const patch_entry& patch,
                        const std::filesystem::path& local, const std::filesystem::path& temporary) {
    const std::filesystem::path fetched = patch_temporary_of(local);
    clear_failure();
    bool made = download_file(releases_url + patch.path, fetched, patch.sha256, patch.size);
    // The copy may have changed since the check digested it: the rebuilt file's digest says so.
    if (made) made = apply_patch(local, fetched, temporary, file.sha256, file.size);
    remove_file(fetched);
    return made ? road_end::done : failed_road();
}
