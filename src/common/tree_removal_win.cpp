#include "common/tree_removal.h"

#include "common/long_path.h"

#include <windows.h>

#include <string>

namespace {

// One search over a folder's names, closed when it goes out of scope.
class folder_search {
public:
    folder_search(const std::wstring& folder, WIN32_FIND_DATAW& found)
        : handle_(FindFirstFileW((folder + L"\\*").c_str(), &found)) {}
    ~folder_search() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    folder_search(const folder_search&) = delete;
    folder_search& operator=(const folder_search&) = delete;

    bool found() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool next(WIN32_FIND_DATAW& found) { return FindNextFileW(handle_, &found) != FALSE; }

private:
    HANDLE handle_;
};

void remove_entry(const std::wstring& path, DWORD attributes);

void remove_contents(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    folder_search search(folder, found);
    if (!search.found()) return;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") remove_entry(folder + L"\\" + name, found.dwFileAttributes);
    } while (search.next(found));
}

void remove_entry(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link or junction to a folder is itself an empty folder to remove; its target is not ours.
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) remove_contents(path);
    if (!folder)
        DeleteFileW(path.c_str());
    else if (!RemoveDirectoryW(path.c_str()) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        DeleteFileW(path.c_str());  // Wine shows its host's links as reparse points it deletes as files
}

}  // namespace

bool remove_tree(const std::filesystem::path& folder) {
    std::wstring path = extended_path(std::filesystem::absolute(folder)).native();
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    remove_entry(path, attributes);
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}
