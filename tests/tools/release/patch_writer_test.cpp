/*
 * Patches are made from files on disk and decoded from bytes in memory, and the result must equal
 * the new file exactly. The window tests check the size calculation alone, then that make_patch
 * gives an empty string and a failure text when its limit is too small.
 */
#include "release/patch_writer.h"

#include "common/failure.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Noise hardly compresses, so a small patch must draw on the old file.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

TEST(PatchWriter, APatchRebuildsTheNewFileFromTheOld) {
    const std::filesystem::path folder = scratch::folder("patch_writer");
    const std::string old_bytes = noise(1'500'000, 1);
    std::string new_bytes = old_bytes;
    new_bytes.insert(700'000, "a shifted stretch");
    // Flips one bit in each of 23 places.
    for (std::size_t at = 0; at < new_bytes.size(); at += 65'537) new_bytes[at] ^= 1;
    scratch::write(folder / "old", old_bytes);
    scratch::write(folder / "new", new_bytes);
    const std::string patch = make_patch(folder / "old", folder / "new", 29);
    ASSERT_FALSE(patch.empty()) << last_failure();
    EXPECT_LT(patch.size(), new_bytes.size() / 100);
    EXPECT_EQ(decode_patch(old_bytes, patch, new_bytes.size()), new_bytes);
    // Against another file, or for another size, it is no patch of this pair.
    EXPECT_NE(decode_patch(noise(1'500'000, 2), patch, new_bytes.size()), new_bytes);
    EXPECT_EQ(decode_patch(old_bytes, patch, new_bytes.size() - 1), "");
}

TEST(PatchWriter, TheWindowReachesBothFilesAndStaysWithinTheLauncherLimit) {
    EXPECT_EQ(patch_window_log(0, 0), 10u);
    // Two files of 2^20 bytes total 2^21; one byte more needs 22.
    EXPECT_EQ(patch_window_log(1 << 20, 1 << 20), 21u);
    EXPECT_EQ(patch_window_log((1 << 20) + 1, 1 << 20), 22u);
    const std::filesystem::path folder = scratch::folder("patch_window_limit");
    scratch::write(folder / "old", noise(40'000, 3));
    scratch::write(folder / "new", noise(40'000, 4));
    clear_failure();
    // 80,000 bytes together exceed 2^16, which is 65,536.
    EXPECT_EQ(make_patch(folder / "old", folder / "new", 16), "");
    EXPECT_NE(last_failure().find("window"), std::string::npos);
}

}  // namespace
