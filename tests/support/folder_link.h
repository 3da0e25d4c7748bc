#pragma once
// A link to a folder, made by the platform's own means (a symbolic link; on Windows one the file
// system marks as a reparse point), for the tests of folders that must never be followed.

#include <filesystem>

// False when the system would not make it (a Windows without the right to make links).
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Takes the link itself off, never what it reaches; nothing there is fine.
void remove_folder_link(const std::filesystem::path& link);
