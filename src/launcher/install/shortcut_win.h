#pragma once
// The shell links "Torvale.lnk" in the Start menu's programs folder and on the desktop.

#include <string>
#include <vector>

// Writes or overwrites the shell link file `link` (full path) so that it starts `target` (full
// path) in the target's folder, with the description "Torvale" and the target's first icon.
// Needs a single-threaded COM apartment on the calling thread. Every failure is silent: a
// missing shortcut does not stop an installation.
void make_shortcut(const std::wstring& link, const std::wstring& target);

// The two shortcuts' full paths: the Start menu's programs folder's, then the desktop's. Both
// folders are made if missing. A folder the system cannot give is left out, so that no link is
// ever written to, or deleted from, a path relative to the working folder.
std::vector<std::wstring> shortcut_paths();
