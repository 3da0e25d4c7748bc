/*
 * Checks the digests of byte ranges and whole files against digests of the same bytes hashed in
 * memory or listed in the test data. The range tests share one stream, generated and written to
 * disk once, while each test opens the file for itself. Failure shows as an empty string, which is
 * kept apart from the digest of no bytes. The last test builds a file of over 5 GiB to check large
 * offsets.
 */
#include "common/sha256_file.h"

#include "common/files.h"
#include "common/sha256.h"
#include "digest.h"
#include "scratch.h"
#include "sha256_test_data.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The view owns nothing, so the data must outlive it. A null pointer is fine with size 0, which is
// how the empty file is written below.
std::string_view bytes(const void* data, std::size_t size) {
    return {static_cast<const char*>(data), size};
}

class FileHashing : public testing::Test {
protected:
    static void SetUpTestSuite() {
        stream_ = test_stream(test_stream_size);
        path_ = scratch::work() / "stream.bin";
        scratch::write(path_, bytes(stream_.data(), stream_.size()));
    }
    void SetUp() override {
        file_.reset(open_file(path_, "rb"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without an
        // open file.
        ASSERT_TRUE(file_);
    }

    std::string range(std::uint64_t offset, std::uint64_t length) {
        return file_range_sha256(file_.get(), offset, length);
    }

    // Static because gtest makes a new fixture object for each test: the stream and its path stay,
    // while file_ belongs to one test.
    static inline std::vector<std::uint8_t> stream_;
    static inline fs::path path_;
    unique_file file_;
};

TEST_F(FileHashing, RangesMatchTheirBytes) {
    const std::uint64_t size = stream_.size();
    constexpr std::uint64_t mib = 1 << 20;
    struct range_case {
        std::uint64_t offset, length;
    };
    // Chosen around 1 MiB: {mib - 1, 2} takes one byte on either side of the boundary, and {size -
    // 1, 1} is the last byte alone.
    const range_case cases[] = {
        {0, 1},       {0, mib},      {0, mib + 1},  {1, mib}, {17, 2 * mib + 5},
        {mib - 1, 2}, {size - 1, 1}, {5, size - 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(range(c.offset, c.length), sha256_of(bytes(stream_.data() + c.offset, c.length)))
            << c.offset << "+" << c.length;
    }
    // The table's last entry covers test_stream_size bytes, which is the whole file.
    EXPECT_EQ(range(0, size), test_stream_digests[std::size(test_stream_digests) - 1].digest);
    // The same open file serves range after range, wherever the previous one left it.
    EXPECT_EQ(range(0, 3), test_stream_digests[2].digest);
}

TEST_F(FileHashing, EmptyRangeIsTheDigestOfNoBytes) {
    EXPECT_EQ(range(0, 0), empty_digest);
    // An offset equal to the size is valid as long as nothing is read there; asking for one byte
    // from it, as the next test does, gives no digest.
    EXPECT_EQ(range(stream_.size(), 0), empty_digest);
}

TEST_F(FileHashing, RangesPastTheEndGiveNoDigest) {
    const std::uint64_t size = stream_.size();
    EXPECT_EQ(range(0, size + 1), "");
    // Ten bytes are left from this offset, so eleven is one too many, and no digest of the shorter
    // part may come back.
    EXPECT_EQ(range(size - 10, 11), "");
    EXPECT_EQ(range(size, 1), "");
    EXPECT_EQ(range(std::uint64_t{1} << 40, 1), "");
    EXPECT_EQ(file_range_sha256(nullptr, 0, 0), "");
}

TEST(FileSha256, WholeFilesAndMissingOnes) {
    const fs::path folder = scratch::work();
    const std::vector<std::uint8_t> stream = test_stream(65537);
    scratch::write(folder / u8"d\u00e9j\u00e0 vu.bin", bytes(stream.data(), stream.size()));
    // Entry 16 is the 65537-byte prefix. The generator runs strictly forward, so a shorter stream
    // equals the start of a longer one.
    EXPECT_EQ(file_sha256(folder / u8"d\u00e9j\u00e0 vu.bin"), test_stream_digests[16].digest);
    scratch::write(folder / "empty.bin", bytes(nullptr, 0));
    EXPECT_EQ(file_sha256(folder / "empty.bin"), empty_digest);
    EXPECT_EQ(file_sha256(folder / "no such file.bin"), "");
    EXPECT_EQ(file_sha256(folder), "");
}

// Offsets beyond 4 GiB must not wrap: the tail is written by appending, never by seeking, so a
// positioning fault cannot hide by landing reads and writes in the same wrong place.
TEST(FileSha256, OffsetsBeyondFourGiB) {
    const fs::path path = scratch::work() / "sparse.bin";
    // This is 5368709123; cut to 32 bits it would be 1073741827, which lies in the zero-filled
    // part and not at the tail.
    const std::uint64_t offset = (std::uint64_t{5} << 30) + 3;
    scratch::write(path, bytes("head", 4));
    std::error_code error;
    fs::resize_file(path, offset, error);
    if (error) GTEST_SKIP() << "no room for a sparse 5 GiB file: " << error.message();
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write("tail", 4);
    }
    {
        // The writer's scope has ended, so the tail is flushed before it is read; this scope
        // closes the file before it is removed, which Windows may refuse for an open one.
        const unique_file file(open_file(path, "rb"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file_range_sha256(file.get(), offset, 4), sha256_of(bytes("tail", 4)));
        EXPECT_EQ(file_range_sha256(file.get(), offset - 2, 4), sha256_of(bytes("\0\0ta", 4)));
        EXPECT_EQ(file_range_sha256(file.get(), 0, 4), sha256_of(bytes("head", 4)));
        EXPECT_EQ(file_range_sha256(file.get(), offset + 1, 4), "");
    }
    fs::remove(path, error);
}

}  // namespace
