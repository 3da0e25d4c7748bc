/*
 * Reads and rewrites a text file of NAME=VALUE lines and turns it into the options message for the
 * page. A change from the page enters through change_setting, which checks it against
 * option_table; write_setting then reads the file again, filters its lines and replaces it whole.
 * Lines under names the table does not hold survive a rewrite. The paths are built from
 * player_data_folder on every call, so the folder layout must be set first.
 */
#include "launcher/bridge/settings.h"

#include "common/files.h"
#include "launcher/core/folders.h"
#include "release/launcher_names.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Moving another entry to the front changes the default, and with it the value for every player
// whose file has no line for that option.
constexpr std::string_view window_modes[] = {"windowed", "borderless", "exclusive"};
constexpr std::string_view resolutions[] = {"auto", "1280x720", "1600x900", "1920x1080", "2560x1440"};
constexpr std::string_view renderers[] = {"auto", "dx12", "dx11"};
constexpr std::string_view views[] = {"3d", "retro", "hd", "none"};
constexpr std::string_view switches[] = {"0", "1"};

}  // namespace

// The spans only point at the arrays above, which live as long as the program.
const std::array<game_option, 5> option_table{{
    {"window_mode", window_modes},
    {"resolution", resolutions},
    {"renderer", renderers},
    {"view_picture", views},
    {"save_password", switches},
}};

namespace {

fs::path settings_path() {
    return fs::path(player_data_folder + L"settings.txt");
}
fs::path password_path() {
    return fs::path(player_data_folder + L"password.dat");
}

// The text "a\r\n\nb" gives the two lines "a" and "b"; a last line needs no line feed.
std::vector<std::string> split_lines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a\n" the second pass starts at 2, the size, finds an empty rest and moves start to 3,
    // which ends the loop.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        // The file is opened in binary mode, so carriage returns arrive here untranslated.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The lines of the file; no lines when it does not exist; nothing when it exists but cannot be
// read, which a rewrite must tell apart from an empty file.
std::optional<std::vector<std::string>> file_lines() {
    const unique_file file(open_file(settings_path(), "rb"));
    if (!file) {
        std::error_code error;
        if (fs::status(settings_path(), error).type() == fs::file_type::not_found)
            return std::vector<std::string>{};
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
    // A read error ends the loop just as the end of the file does. Without this test a half-read
    // file would be rewritten without the rest of its lines.
    if (std::ferror(file.get())) return std::nullopt;
    return split_lines(content);
}

bool begins_with(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// Writes the whole content beside the file and moves it over the file, so the file is always
// either the old one or the new one.
void replace_settings_file(const std::string& content) {
    const fs::path target = settings_path();
    const fs::path temporary = temporary_of(target);
    bool written = false;
    {
        // The inner block closes the file before it is moved or removed, which Windows normally
        // refuses while it is open.
        const unique_file file(create_fresh_file(temporary));
        if (!file) return;
        written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size() &&
                  flush_to_disk(file.get());
    }
    // On failure the old settings stay as they were and the caller is not told.
    if (!written || !replace_file(temporary, target)) remove_file(temporary);
}

const game_option* find_option(std::string_view name) {
    for (const game_option& option : option_table) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

bool allows(const game_option& option, std::string_view value) {
    for (const std::string_view allowed : option.values) {
        if (allowed == value) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> read_settings() {
    return file_lines().value_or(std::vector<std::string>{});
}

void write_setting(std::string_view name, std::string_view value, std::string_view default_value) {
    const std::optional<std::vector<std::string>> lines = file_lines();
    if (!lines) return;
    // With "=" in the prefix, a name that merely begins another name does not take that one's
    // lines.
    const std::string prefix = std::string(name) + "=";
    std::string content;
    for (const std::string& line : *lines) {
        if (!begins_with(line, prefix)) content += line + "\n";
    }
    // Setting "renderer" to "auto" drops its line and adds none; current_options_message then
    // falls back to the same default.
    if (value != default_value) content += prefix + std::string(value) + "\n";
    std::error_code ignored;
    fs::create_directory(fs::path(player_data_folder), ignored);
    replace_settings_file(content);
}

void change_setting(std::string_view name, std::string_view value) {
    const game_option* option = find_option(name);
    if (option == nullptr || !allows(*option, value)) return;
    write_setting(name, value, option->default_value());
    // Both follow-ups run whether or not the first write succeeded, since write_setting reports
    // nothing. "view_text" is not in option_table, so it is written directly; its default is given
    // as "0", so the value "1" always gets a line.
    if (name == "save_password" && value == "0")
        remove_file(password_path());
    else if (name == "view_picture" && value == "none")
        write_setting("view_text", "1", "0");
}

std::u16string current_options_message() {
    const std::vector<std::string> lines = read_settings();
    std::vector<std::pair<std::string, std::string>> options;
    for (const game_option& option : option_table) {
        const std::string prefix = std::string(option.name) + "=";
        std::string value(option.default_value());
        for (const std::string& line : lines) {
            // The first matching line wins, and its value goes out as it stands, without a check
            // against the option's values.
            if (begins_with(line, prefix)) {
                value = line.substr(prefix.size());
                break;
            }
        }
        options.emplace_back(std::string(option.name), std::move(value));
    }
    return options_message(options);
}

void send_options(const page_message_sink& post) {
    if (post) post(current_options_message());
}
