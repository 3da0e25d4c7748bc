#pragma once
// The page's files, carried inside the launcher and written to page_folder at every start.

#include <cstddef>
#include <span>
#include <string_view>

struct page_file {
    std::wstring_view path;  // relative to page_folder, with backslashes
    std::span<const unsigned char> bytes;
};

// Built from the page's source folder at build time, in the order the page's files are listed
// in the build (the document, its styles and scripts, fonts, then pictures), every other file
// after them.
extern const std::span<const page_file> page_file_table;
