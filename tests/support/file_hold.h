#pragma once
// Another program's hold on a file, as a test makes one: on Windows the file opened without any
// sharing, elsewhere an exclusive flock (what the launcher's replace check takes for a holder
// there). Let go when the owner goes.

#include <cstdint>
#include <filesystem>

class file_hold {
public:
    explicit file_hold(const std::filesystem::path& path);
    ~file_hold();
    file_hold(const file_hold&) = delete;
    file_hold& operator=(const file_hold&) = delete;

    bool held() const;
    void let_go();

private:
    std::intptr_t handle_;
};
