// A publication onto a disk that fills up part way: the site must keep serving a pair of manifest
// and signature that belong together, or every launcher with keys refuses it.
#include "release/manifest_signature.h"
#include "release/release.h"
#include "small_volume_posix.h"
#include "test_keys.h"
#include "tool_fixtures.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr std::size_t page = 4096;

// Fills the file system up to `free_pages` pages.
void fill_leaving(const std::filesystem::path& root, std::size_t free_pages) {
    std::filesystem::remove(root / "filler");
    scratch::write(root / "reserve", std::string(free_pages * page, 'r'));
    {
        std::FILE* out = std::fopen((root / "filler").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string block(page, 'f');
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {}
        std::fclose(out);
    }
    std::filesystem::remove(root / "reserve");
}

struct served {
    std::string manifest;
    std::string signature;
};

served serving(const std::filesystem::path& site) {
    return {scratch::read(site / "play/releases/manifest.json"),
            scratch::read(site / "play/releases/manifest.json.sig")};
}

TEST(FullDisk, TheSiteServesTheOldPairOrTheNewWhereverTheDiskFills) {
    const std::filesystem::path folder = scratch::folder("full_disk");
    std::filesystem::create_directories(folder / "site");
    const small_volume disk(folder / "site");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs is refused here (" << disk.why()
                     << "); run as root with CAP_SYS_ADMIN to test a full disk";
    // Enough files that the manifest spans several pages, small enough that each stores in one.
    scratch::write(folder / "build/torvale3d.exe", "game");
    for (int i = 0; i < 80; ++i)
        scratch::write(folder / "build" / ("data" + std::to_string(i) + ".bin"), "d" + std::to_string(i));
    release_input input{folder / "build", folder / "site", {}, {}, "0"};
    input.key = test_keys::private_pem_path("a");
    input.expires_days = 7;
    ASSERT_EQ(publish_release(input), std::vector<std::string>{});
    const std::vector<p256_public_key> keys{test_keys::public_key("a")};

    int failures = 0;
    for (std::size_t free_pages = 0; free_pages <= 14; ++free_pages) {
        SCOPED_TRACE("pages free: " + std::to_string(free_pages));
        const served before = serving(folder / "site");
        fill_leaving(folder / "site", free_pages);
        input.version = std::to_string(free_pages + 1);
        const std::vector<std::string> problems = publish_release(input);
        const served after = serving(folder / "site");
        EXPECT_TRUE(check_signed_manifest(after.manifest, after.signature, keys, 0, -1).accepted);
        if (problems.empty()) continue;
        ++failures;
        EXPECT_EQ(after.manifest, before.manifest);
        EXPECT_EQ(after.signature, before.signature);
        // The system's reason, once, and no scratch name of the tool's own.
        ASSERT_EQ(problems.size(), 1u) << problems[1];
        EXPECT_NE(problems[0].find(std::strerror(ENOSPC)), std::string::npos) << problems[0];
        EXPECT_EQ(problems[0].find(".incoming"), std::string::npos) << problems[0];
    }
    EXPECT_GT(failures, 0) << "the disk never filled: the test proves nothing";
    std::filesystem::remove(folder / "site/filler");
}

}  // namespace
