#pragma once
// Takes a folder off the disk with everything in it, however deep its paths reach. A link or
// junction inside is removed itself and never followed: what it points to stays.

#include <filesystem>

// True when the folder is gone afterwards (or was not there); what could not be removed (a file
// held open by another program) stays, and the rest is removed all the same.
bool remove_tree(const std::filesystem::path& folder);
