/*
 * Starts the game through start_process without arguments and logs the outcome.
 */
#include "launcher/core/game_start.h"

#include "common/log.h"
#include "launcher/core/process.h"

#include <windows.h>

#include <string_view>

bool start_game(const std::wstring& game_folder) {
    // The name is widened character by character, which is right only while game_file_name stays
    // plain ASCII.
    const std::string_view name = game_file_name;
    if (start_process(game_folder + std::wstring(name.begin(), name.end()), L"")) {
        log_line("game: " + std::string(name) + " started");
        return true;
    }
    // Read before anything else can overwrite it.
    const DWORD error = GetLastError();
    log_line("game: " + std::string(name) + " could not be started (error " + std::to_string(error) + ")");
    return false;
}
