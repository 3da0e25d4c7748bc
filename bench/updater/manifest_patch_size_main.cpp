// The manifest patch torvale-release writes for a release of FILES files changing CHANGED of them,
// scattered, named as bench/updater/make_files.py's tree names them; printed beside the manifest's
// own size (run by bench/updater/manifest-patch). The release itself is not published: a manifest
// of 100,000 files is past what today's launcher fetches whole, and the patch does not depend on it.
//
//   manifest_patch_size FILES CHANGED
#include "common/sha256.h"
#include "release/manifest_patches.h"
#include "release/manifest_writer.h"

#include <cstdio>
#include <random>
#include <set>
#include <string>

namespace {

std::string tree_name(std::size_t i) {
    std::string name;
    std::size_t step = 40;
    for (std::size_t k = 0; k <= i % 8; ++k, step *= 7) name += "d" + std::to_string((i / step) % 7) + "/";
    char file[32];
    std::snprintf(file, sizeof file, "file-%06zu.bin", i);
    return name + file;
}

manifest_content release_of(std::size_t files, const std::set<std::size_t>& changed, std::uint64_t serial) {
    manifest_content content{"v" + std::to_string(serial), serial, serial + 30 * 86400, true, {}, {}, {}};
    for (std::size_t i = 0; i < files; ++i)
        content.files.push_back({tree_name(i),
                                 sha256_hex(std::to_string(i) + (changed.count(i) ? "/2" : "/1")),
                                 200 + (i * 7919) % 1800});
    content.files.push_back({"torvale3d.exe", sha256_hex("the game"), 9});
    return content;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: manifest_patch_size FILES CHANGED\n");
        return 2;
    }
    const std::size_t files = std::stoul(argv[1]);
    const std::size_t count = std::stoul(argv[2]);
    std::mt19937 random(2);
    std::set<std::size_t> changed;
    while (changed.size() < count && changed.size() < files) changed.insert(random() % files);
    const std::string old_manifest = render_manifest(release_of(files, {}, 1'800'000'000));
    const std::string new_manifest = render_manifest(release_of(files, changed, 1'800'000'100));
    const std::string patch = write_manifest_patch(old_manifest, new_manifest);
    std::printf("%zu files, %zu changed: manifest %zu bytes, its patch from the previous one %zu bytes\n",
                files, changed.size(), new_manifest.size(), patch.size());
    return patch.empty() ? 1 : 0;
}
