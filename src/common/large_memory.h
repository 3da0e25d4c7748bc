#pragma once
// Blocks of many megabytes, such as a decoder's window, which is as large as the file it rebuilds.
// Written page by page, such a block costs a fault for every 4 KiB, which on some machines weighs
// more than the decoding itself; these blocks come in the system's large pages where it has them.

#include <cstddef>

// nullptr when the memory cannot be had. Release it with free_large.
void* allocate_large(std::size_t size);
void free_large(void* block);
