#include "common/large_memory.h"

#include <cstring>
#include <sys/mman.h>

namespace {

// The mapping's length sits in front of the block, which keeps the mapping's own alignment.
constexpr std::size_t header_size = 64;

}  // namespace

void* allocate_large(std::size_t size) {
    const std::size_t length = size + header_size;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    // Only advice: without transparent huge pages the block is ordinary memory.
    madvise(mapping, length, MADV_HUGEPAGE);
    std::memcpy(mapping, &length, sizeof length);
    return static_cast<char*>(mapping) + header_size;
}

void free_large(void* block) {
    if (block == nullptr) return;
    char* const mapping = static_cast<char*>(block) - header_size;
    std::size_t length = 0;
    std::memcpy(&length, mapping, sizeof length);
    munmap(mapping, length);
}
