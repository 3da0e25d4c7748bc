#include "common/files.h"
#include "common/sha256.h"

#include <memory>

namespace {

// One read buffer serves files of any size.
constexpr std::size_t read_size = 1 << 20;

}  // namespace

std::string file_range_sha256(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
    if (file == nullptr || !seek_to(file, offset)) return {};
    sha256_hasher hasher;
    // Sized to the range and left unfilled: a pack index digests thousands of small ranges, and a
    // fresh zeroed megabyte for each cost more than hashing them.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(
        length < read_size ? static_cast<std::size_t>(length) : read_size);
    while (length > 0) {
        const std::size_t chunk = length < read_size ? static_cast<std::size_t>(length) : read_size;
        if (std::fread(buffer.get(), 1, chunk, file) != chunk) return {};
        hasher.update(buffer.get(), chunk);
        length -= chunk;
    }
    return finish_hex(hasher);
}

std::string file_sha256(const std::filesystem::path& path) {
    const unique_file file(open_file(path, "rb"));
    if (!file) return {};
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {};
    return file_range_sha256(file.get(), 0, size);
}
