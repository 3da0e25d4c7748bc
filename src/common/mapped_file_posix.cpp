#include "common/mapped_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>
#include <sys/stat.h>

mapped_file::~mapped_file() {
    close();
}

void mapped_file::close() {
    if (mapped_) munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

bool mapped_file::open(const std::filesystem::path& path) {
    close();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    bool opened = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    if (opened && status.st_size > 0) {
        // All pages at once: a reference is read nearly whole, and a fault a page costs more than
        // the reading on some machines.
        void* view = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                          MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
        opened = view != MAP_FAILED;
        if (opened) {
            data_ = static_cast<const std::uint8_t*>(view);
            size_ = static_cast<std::size_t>(status.st_size);
            mapped_ = true;
        }
    }
    ::close(descriptor);
    return opened;
}
