#pragma once
// Checking an upload before the switch: every stored file, chunk index and patch the site folder's
// manifest names, and its history entry, must answer at the address players use, at its size,
// before the manifest pair is uploaded over the old one.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct upload_check {
    std::size_t checked = 0;           // the paths asked for
    std::size_t sampled = 0;           // of them, those whose bytes were also proven by a ranged read
    std::vector<std::string> missing;  // one line each: the game file's name and the stored path
    std::string problem;               // why nothing could be checked (the local manifest)
};

// Asks `url` (the site's "play/" address, ending in "/") for each path the manifest under
// `site_folder` names. A path answers when a read of its last byte gives exactly that byte and no
// more (so the file there has the local copy's size); a sample of them is read in part and proven
// against the local bytes by digest. `progress`, when given, is told each path as it is asked.
upload_check check_upload(const std::filesystem::path& site_folder, const std::string& url,
                          const std::function<void(const std::string&)>& progress = {});
