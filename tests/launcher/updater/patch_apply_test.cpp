/*
 * Rebuilds files from an old copy and a zstd patch, and checks that nothing but the exact wanted
 * bytes is ever left at the target. The patches are made on the spot from generated noise, then
 * damaged, cut or mismatched to reach each refusal. A test first puts the reference in place, then
 * the fixture writes the patch, clears the failure record and runs apply_patch. That record is
 * shared state, so it must be cleared before each run for its message to belong to that run.
 */
#include "launcher/updater/patch_apply.h"

#include "common/failure.h"
#include "common/sha256.h"
#include "patch_bytes.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using patch_bytes::noise;

std::string patch_of(const std::string& from, const std::string& to) {
    return patch_bytes::patch_of(from, to, 23);
}

std::string digest(const std::string& bytes) {
    sha256_hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return finish_hex(hasher);
}

// An old build and the next: the same bytes with a stretch shifted, a few changed, a few added.
struct build_pair {
    std::string old_build = noise(2'000'000, 1);
    // Members are initialized in the order they are declared, so old_build must stay above
    // new_build, which copies it. The length becomes 2,000,000 + 5,000 - 20,000 = 1,985,000, the
    // number a refusal message below spells out.
    std::string new_build = [this] {
        std::string next = old_build;
        next.insert(300'000, noise(5'000, 2));
        for (std::size_t at = 600'000; at < 1'900'000; at += 97'003) next[at] ^= 0x5a;
        next.erase(1'000'000, 20'000);
        return next;
    }();
};

class PatchApply : public ::testing::Test {
protected:
    std::filesystem::path folder = scratch::folder("patch_apply");
    std::filesystem::path reference = folder / "torvale3d.exe";
    std::filesystem::path patch = folder / "torvale3d.exe.patch";
    std::filesystem::path target = folder / "torvale3d.exe.new";
    build_pair builds;

    // The digest and size both come from the wanted bytes, not from the patch, so a test can ask
    // for a file the patch does not make. The caller must have written the reference.
    bool apply(const std::string& patch_bytes, const std::string& wanted) {
        scratch::write(patch, patch_bytes);
        clear_failure();
        return apply_patch(reference, patch, target, digest(wanted), wanted.size());
    }
};

TEST_F(PatchApply, RebuildsTheNewFileFromTheOldAndAPatchOfAFewPercent) {
    scratch::write(reference, builds.old_build);
    const std::string bytes = patch_of(builds.old_build, builds.new_build);
    // The limit is 1,985,000 / 50 = 39,700 bytes. The 5,000 inserted bytes are noise and hardly
    // compress, so the patch cannot shrink to almost nothing.
    EXPECT_LT(bytes.size(), builds.new_build.size() / 50);
    ASSERT_TRUE(apply(bytes, builds.new_build)) << last_failure();
    EXPECT_EQ(scratch::read(target), builds.new_build);
    EXPECT_EQ(scratch::read(reference), builds.old_build);
}

TEST_F(PatchApply, AnythingButTheWantedBytesLeavesNothing) {
    const std::string good = patch_of(builds.old_build, builds.new_build);
    std::string corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x10;
    // One changed bit leaves the size right, so the size check passes and only the digest can tell
    // the files apart.
    std::string other_of_new_size = builds.new_build;
    other_of_new_size[1'500'000] ^= 0x10;
    const struct {
        const char* what;
        std::string reference;
        std::string patch;
        std::string wanted;
        const char* reason;
    } cases[] = {
        {"another file of its size wanted", builds.old_build, good, other_of_new_size, "digest mismatch"},
        {"a file of another size wanted", builds.old_build, good, builds.old_build,
         "the patch makes 1985000 bytes, not the 2000000 listed"},
        {"a reference of another release", noise(2'000'000, 9), good, builds.new_build, ""},
        {"a damaged patch", builds.old_build, corrupt, builds.new_build, ""},
        {"a patch cut short", builds.old_build, good.substr(0, good.size() - 100), builds.new_build,
         "ends before its frame"},
        {"a patch that goes on", builds.old_build, good + good, builds.new_build, "goes on after its frame"},
        {"not a patch", builds.old_build, "just text", builds.new_build, "not a zstd frame"},
        // A frame header asking for a 1 GiB window (window byte 0xA0): refused before decoding.
        {"a window over the limit", builds.old_build,
         std::string("\x28\xb5\x2f\xfd\x00\xa0", 6) + good.substr(6), builds.new_build, "above the 512 MiB"},
    };
    for (const auto& c : cases) {
        // The reference is written anew for each case, since one of them swaps in unrelated bytes.
        // The target is never removed between cases, so a leftover would fail the later ones too.
        scratch::write(reference, c.reference);
        EXPECT_FALSE(apply(c.patch, c.wanted)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
        EXPECT_FALSE(last_failure().empty()) << c.what;
        // A case with an empty reason matches any message, so it rests on the check above that
        // there is one.
        EXPECT_NE(last_failure().find(c.reason), std::string::npos) << c.what << ": " << last_failure();
    }
}

// A patch of a few kilobytes decoding to 64 MiB, listed for a file of 1 MiB: the decoder stops where
// the listed size ends, and a frame that names what it makes is refused before decoding at all.
TEST_F(PatchApply, NoPatchMakesMoreThanTheListedSize) {
    const std::string old_build = noise(1 << 20, 5);
    const std::string huge(std::size_t{64} << 20, 'x');
    scratch::write(reference, old_build);
    const struct {
        bool names_size;
        std::string reason;
    } cases[] = {
        {false, "the patch makes more than the listed size"},
        {true, "the patch makes 67108864 bytes, not the 1048576 listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names_size ? "the frame names its size" : "the frame names no size");
        const std::string bomb = patch_bytes::patch_of(old_build, huge, 23, c.names_size, 1);
        EXPECT_LT(bomb.size(), 20'000u);
        scratch::write(patch, bomb);
        clear_failure();
        // The digest is that of the full 64 MiB, so it would match if decoding ran to the end.
        // Only the listed size, 1 << 20 = 1,048,576 bytes, can stop this patch.
        EXPECT_FALSE(apply_patch(reference, patch, target, digest(huge), old_build.size()));
        EXPECT_EQ(last_failure(), c.reason);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(PatchApply, AMissingReferenceIsNoReferenceAtAll) {
    // Removing a file that is not there is no error, so this holds whether or not the folder had
    // one. The patch is a good one, which leaves the missing reference as the only cause of
    // failure.
    std::filesystem::remove(reference);
    EXPECT_FALSE(apply(patch_of(builds.old_build, builds.new_build), builds.new_build));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(PatchWindow, IsReadFromTheFrameHeader) {
    const std::filesystem::path patch = scratch::folder("patch_window") / "p";
    scratch::write(patch, patch_of(noise(100'000, 3), noise(100'000, 4)));
    EXPECT_GT(patch_window(patch), 0u);
    EXPECT_LE(patch_window(patch), std::uint64_t{1} << 23);
    scratch::write(patch, std::string("\x28\xb5\x2f\xfd\x00\xa0", 6));
    // The upper five bits of 0xA0 hold 20, and the format adds 10 to give 1 << 30; the lower three
    // bits are zero and add nothing. Six bytes of header are enough, with no data behind them.
    EXPECT_EQ(patch_window(patch), std::uint64_t{1} << 30);
    scratch::write(patch, "");
    // An empty file has no header to read, and zero stands for that, which is why the real patch
    // above must give more than zero.
    EXPECT_EQ(patch_window(patch), 0u);
}

}  // namespace
