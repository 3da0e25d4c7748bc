#pragma once
// The site's texts a verified run kept in the game folder (the manifest, its signatures, the
// patch notes), each with what the server said of its version. The next run asks with those
// validators, and a 304 reuses the kept copy, which then goes through every rule a fetched one
// does: nothing when nothing changed crosses the wire but the answer's head.

#include "common/files.h"
#include "common/http.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct kept_text {
    std::string address;  // where it came from: a copy of another address is never reused
    validators held;
    std::string date;  // the answer's Date
    std::string body;
};

// The copy kept under `name` in `game_folder`; none when missing, damaged or unreadable.
std::optional<kept_text> read_kept(const std::filesystem::path& game_folder, std::string_view name);

// The body of the copy kept under `name`, open at its first byte, and the digest its head records;
// no file when there is none or its head cannot be read. The body is not checked against the
// digest here: what is made of it is proven by whoever reads it.
struct kept_body {
    unique_file file;
    std::string sha256;
};
kept_body open_kept_body(const std::filesystem::path& game_folder, std::string_view name);

// Keeps `text` under `name`, whole or not at all; false when it could not.
bool write_kept(const std::filesystem::path& game_folder, std::string_view name, const kept_text& text);

// The validators worth sending for `kept` when asking `address` again: none for a copy of another
// address, nor for one whose Last-Modified lies within 2 s of when it was sent (nginx's validators
// count whole seconds, so a text replaced within that second by one of the same length would be
// answered 304), nor when those times cannot be read.
validators worth_asking(const kept_text& kept, std::string_view address);

// Seconds since 1970 of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); none for another form.
std::optional<std::int64_t> http_date_seconds(std::string_view text);

// A text of the site's: fetched, or the kept copy when the server said it is unchanged.
struct site_text {
    std::string body;  // "" when nothing came
    bool reused = false;
    std::string content_type;  // of a fetched text, as the server said; "" for a reused copy
    kept_text fresh;           // a fetched text to keep once it is verified; its address is "" otherwise
};

// One request for `address`, conditional when the copy kept under `name` is worth asking about.
site_text fetch_site_text(const std::string& address, const std::filesystem::path& game_folder,
                          std::string_view name, std::uint64_t most_bytes);

// Keeps what `text` brought anew under `name`; nothing when it was reused or nothing came.
void keep_site_text(const std::filesystem::path& game_folder, std::string_view name, const site_text& text);
