#pragma once
// One launcher per game folder: a player who starts it twice gets the first one's window back
// instead of a second update run writing the same files.

#include <string>

// Marks this process as the launcher of `game_folder` until it ends or lets go. False when another
// launcher already is: its window has then been brought forward, and this one is to end.
bool become_the_launcher(const std::wstring& game_folder);

// Lets go of the mark, so that a new launcher started by the swap can take it while this one
// closes; taken again when the new one could not be started.
void let_go_of_the_launcher();
void take_back_the_launcher();
