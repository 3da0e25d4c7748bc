/*
 * Builds one chunk index from fixed noise, writes it out and reads it back, then feeds the reader
 * altered bytes, each of which must be refused for its own reason. The tests share one constant
 * sample and work on copies or serialised bytes of it, so their order does not matter. A refusal
 * is seen twice: as a false result, and as text in the failure record, which is cleared before
 * each case.
 */
#include "release/chunk_index.h"

#include "common/failure.h"
#include "release/chunk_file.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The fixed seed gives the same bytes on every run, so a failing case can be repeated exactly.
std::string noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// The cases below change chunks[0] and treat chunks[1] as a middle chunk, so this must keep
// cutting into at least three chunks.
const chunk_index sample = chunk_bytes(noise(400'000), chunk_parameters_for_average(16 * 1024));

TEST(ChunkIndex, ReadsBackWhatWasWritten) {
    const std::string bytes = chunk_index_bytes(sample);
    EXPECT_EQ(bytes.size(), chunk_index_size(sample.chunks.size()));
    chunk_index read;
    ASSERT_TRUE(read_chunk_index(bytes, read));
    EXPECT_EQ(read.parameters, sample.parameters);
    EXPECT_EQ(read.file_size, sample.file_size);
    ASSERT_EQ(read.chunks.size(), sample.chunks.size());
    for (std::size_t i = 0; i < read.chunks.size(); ++i) {
        EXPECT_EQ(read.chunks[i].length, sample.chunks[i].length);
        EXPECT_EQ(read.chunks[i].sha256, sample.chunks[i].sha256);
    }
    // A file of no bytes has no chunks but still carries valid parameters. The target still holds
    // the sample's chunks here, so an empty list also shows that reading replaces what was there.
    chunk_index empty_file{chunk_parameters_for_average(16 * 1024), 0, {}};
    EXPECT_TRUE(read_chunk_index(chunk_index_bytes(empty_file), read));
    EXPECT_TRUE(read.chunks.empty());
}

TEST(ChunkIndex, RefusesWhatDoesNotDescribeAFileWhole) {
    const auto changed = [](auto change) {
        chunk_index index = sample;
        change(index);
        return chunk_index_bytes(index);
    };
    const std::string good = chunk_index_bytes(sample);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a chunk index"},
        {"another format", "TVCHUNK2" + good.substr(8), "not a chunk index"},
        {"one byte short", good.substr(0, good.size() - 1), "does not match its chunk count"},
        {"one byte more", good + "x", "does not match its chunk count"},
        {"unknown parameters", changed([](chunk_index& i) { i.parameters.max_size += 1; }),
         "does not cut with"},
        {"a file size that is not the sum", changed([](chunk_index& i) { i.file_size += 1; }),
         "lengths do not describe"},
        {"a chunk of nothing", changed([](chunk_index& i) {
             i.chunks[0].length = 0;
             // The file size is lowered by the same amount, so the sum still agrees and only the
             // zero length can be at fault.
             i.file_size -= sample.chunks[0].length;
         }),
         "lengths do not describe"},
        {"a middle chunk under the minimum", changed([](chunk_index& i) {
             i.chunks[1].length = 10;
             i.file_size = i.file_size - sample.chunks[1].length + 10;
         }),
         "lengths do not describe"},
        {"a chunk over the maximum", changed([](chunk_index& i) {
             i.chunks[0].length = i.parameters.max_size + 1;
             i.file_size = i.file_size - sample.chunks[0].length + i.parameters.max_size + 1;
         }),
         "lengths do not describe"},
    };
    for (const auto& c : cases) {
        clear_failure();
        chunk_index read;
        EXPECT_FALSE(read_chunk_index(c.bytes, read)) << c.what;
        EXPECT_NE(last_failure().find(c.reason), std::string::npos) << c.what << ": " << last_failure();
    }
}

TEST(ChunkIndex, IsNamedByItsFilesDigest) {
    EXPECT_EQ(chunk_index_path("ab12"), "chunks/ab12");
}

}  // namespace
