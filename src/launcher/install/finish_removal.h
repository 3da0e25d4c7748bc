#pragma once
// The last step of a removal, run by a copy of the launcher outside the folder it deletes.

#include <string>

// Finish-removal mode ("--finish-uninstall=<id>"): waits up to ten seconds for the process
// `process_id`, deletes `install_folder` with everything in it and says so. Always 0.
int run_finish_removal(unsigned long process_id, const std::wstring& install_folder);
