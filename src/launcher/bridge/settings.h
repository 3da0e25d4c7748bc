#pragma once
// The game's own settings file, "settings.txt" in player_data_folder, as far as the launcher reads
// and writes it: five options the page can change. The file is read whenever the page asks and
// rewritten whenever one option changes; nothing is cached between those moments.

#include "launcher/bridge/page_messages.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct game_option {
    std::string_view name;
    std::span<const std::string_view> values;  // the first is the default
    std::string_view default_value() const { return values.front(); }
};

// In the order of the options message.
extern const std::array<game_option, 5> option_table;

// The file's lines in order, carriage returns and blank lines removed; empty when the file
// cannot be opened.
std::vector<std::string> read_settings();

// Rewrites the file with `name` set to `value`: every line of that name goes, and a line
// "name=value" is added at the end unless `value` is `default_value`. The new content replaces
// the file in one step. A file that exists but cannot be read is left alone, so the player's
// other lines are never lost.
void write_setting(std::string_view name, std::string_view value, std::string_view default_value);

// The page's "set:NAME=VALUE": ignored unless NAME is an option of the table and VALUE one of its
// values. Turning "save_password" off deletes the saved password; the view "none" also writes
// "view_text=1".
void change_setting(std::string_view name, std::string_view value);

// The options message: each option's first line in the file, else its default.
std::u16string current_options_message();

// Reads the file and posts the options message.
void send_options(const page_message_sink& post);
