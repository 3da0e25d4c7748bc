#include "common/sha256_file.h"

#include "common/files.h"
#include "common/sha256.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace {

// One read buffer serves files of any size.
constexpr std::size_t read_size = 1 << 20;

// Digests `length` bytes from the file's current position through `buffer` of `buffer_size` bytes.
std::string digest_from_here(std::FILE* file, std::uint64_t length, std::uint8_t* buffer,
                             std::size_t buffer_size) {
    sha256_hasher hasher;
    while (length > 0) {
        const std::size_t chunk = length < buffer_size ? static_cast<std::size_t>(length) : buffer_size;
        if (std::fread(buffer, 1, chunk, file) != chunk) return {};
        hasher.update(buffer, chunk);
        length -= chunk;
    }
    return finish_hex(hasher);
}

// A whole file through the caller's buffer of read_size bytes. The length comes from the open
// handle: asking the file system by name again costs a second lookup per file.
std::string whole_file_sha256(const std::filesystem::path& path, std::uint8_t* buffer) {
    const unique_file file(open_file(path, "rb"));
    std::uint64_t length = 0;
    if (!file || !file_length(file.get(), length)) return {};
    return digest_from_here(file.get(), length, buffer, read_size);
}

// The whole-game check: every listed file read in full, several at once. Each reader takes the next
// file not yet taken, so one large file never holds the others up, and writes its digest into that
// file's own slot, so the answers come in the order of the question whatever order files finish in.
struct digest_work {
    const std::vector<std::filesystem::path>& paths;
    std::vector<std::string>& digests;
    std::atomic<std::size_t> next{0};
};

// Digests files until none is left. An exception (out of memory) leaves the loop and reaches the
// caller through the reader's future, or directly on the calling thread.
void digest_until_done(digest_work& work) {
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(read_size);
    for (std::size_t i = work.next++; i < work.paths.size(); i = work.next++) {
        work.digests[i] = whole_file_sha256(work.paths[i], buffer.get());
    }
}

unsigned reader_count(std::size_t files) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, most_digest_threads, files}));
}

}  // namespace

std::string file_range_sha256(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
    if (file == nullptr || !seek_to(file, offset)) return {};
    // Sized to the range and left unfilled: a pack index digests thousands of small ranges, and a
    // fresh zeroed megabyte for each cost more than hashing them.
    const std::size_t buffer_size = length < read_size ? static_cast<std::size_t>(length) : read_size;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    return digest_from_here(file, length, buffer.get(), buffer_size);
}

std::string file_sha256(const std::filesystem::path& path) {
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(read_size);
    return whole_file_sha256(path, buffer.get());
}

std::vector<std::string> files_sha256(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> digests(paths.size());
    digest_work work{paths, digests};
    // Declared after the work they read, so that on any way out they are waited for first.
    std::vector<std::future<void>> helpers;
    const unsigned readers = reader_count(paths.size());
    helpers.reserve(readers);
    for (unsigned i = 1; i < readers; ++i) {
        try {
            helpers.push_back(std::async(std::launch::async, digest_until_done, std::ref(work)));
        } catch (const std::system_error&) {
            break;  // No more threads: the readers running, and this thread, share the files.
        }
    }
    digest_until_done(work);
    for (std::future<void>& helper : helpers) helper.get();
    return digests;
}
