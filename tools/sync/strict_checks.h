#pragma once
// What a publisher's CI asks of a site beyond a run that ends ready (torvale-sync --strict): the
// page shows the notes and the status, and a release without the game cannot be played.

#include <string>
#include <vector>

// One problem per fault of the site at `site` (ending in "/"): patch notes that do not answer one
// JSON array of {"title": text, "items": [text...]}, a status that answers but not as a JSON object
// with "ok", a manifest that does not list torvale3d.exe.
std::vector<std::string> strict_problems(const std::string& site);
