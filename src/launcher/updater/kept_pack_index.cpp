// Reading and digesting the old pack is most of a pictures update's work; the check reads it to
// count the bytes to fetch, and the fetch needs the same index a moment later.
#include "launcher/updater/pack_index.h"

namespace {

std::optional<file_stamp> current_stamp(const std::filesystem::path& pack_path) {
    const unique_file pack(open_file(pack_path, "rb"));
    file_stamp stamp;
    if (!pack || !stamp_of(pack.get(), stamp)) return std::nullopt;
    return stamp;
}

}  // namespace

kept_pack_index keep_pack_index(const std::filesystem::path& pack_path) {
    kept_pack_index kept;
    kept.stamp = current_stamp(pack_path);
    kept.index = read_pack_index(pack_path);
    return kept;
}

pack_index current_pack_index(const std::filesystem::path& pack_path, kept_pack_index kept) {
    if (kept.stamp && current_stamp(pack_path) == kept.stamp) return std::move(kept.index);
    return read_pack_index(pack_path);
}
