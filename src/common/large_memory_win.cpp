#include "common/large_memory.h"

#include <windows.h>

// Large pages on Windows need a privilege players do not hold: committed memory it is.
void* allocate_large(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_large(void* block) {
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}
