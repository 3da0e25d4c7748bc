#pragma once
// A whole file mapped read-only into memory: the system pages it in as it is read and keeps it in
// the file cache rather than in the process's own memory, so a large reference costs no copy.
// While mapped, the file is opened for reading only, sharing reads alone where the system allows
// (Windows): nobody can write it under the reader.

#include <cstddef>
#include <cstdint>
#include <filesystem>

class mapped_file {
public:
    mapped_file() = default;
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    ~mapped_file();

    // Maps `path`; false when it cannot be opened or mapped. An empty file maps to no bytes.
    bool open(const std::filesystem::path& path);

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void close();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};
