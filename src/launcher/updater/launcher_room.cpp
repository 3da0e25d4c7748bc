#include "launcher/updater/launcher_room.h"

#include "common/sha256_file.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/self_update.h"

#include <string>

std::uint64_t launcher_bytes_due(const json_value& manifest, const std::filesystem::path& launcher_path) {
    const json_value& launcher = manifest.member("windows").member("launcher");
    const std::string wanted = launcher.text_or("sha256", "");
    const json_value& size = launcher.member("size");
    // The same test self_update makes before it fetches; the digest of the running launcher is
    // small and in the system's cache by now.
    if (wanted.empty() || size.kind != json_kind::number || launcher_release_refused(wanted) ||
        file_sha256(launcher_path) == wanted)
        return 0;
    return byte_count(size.number);
}
