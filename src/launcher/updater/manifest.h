#pragma once
// The release manifest: the one document that says what the newest release is made of. Every key
// is optional and of a fixed kind; a key of another kind counts as absent. These readers turn the
// parsed tree into the few plain records the updater works with.

#include "common/json.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Parses a fetched "releases/manifest.json". True when the body is one JSON value whose "windows"
// member is truthy; on false `manifest` is not to be looked at.
bool parse_manifest(std::string_view body, json_value& manifest);

// "version" if it is a string, else "build" if that is a string, else "".
std::string release_version(const json_value& manifest);

// A JSON number as a byte count: the fraction dropped; negative, NaN and too-large values, which
// no publisher writes, are clamped instead of being undefined.
std::uint64_t byte_count(double number);

// A name that, joined to the game folder, names a plain file directly inside it: not empty, no
// zero byte, no folder separator or drive/stream colon, not "." or "..", and no name that Windows would turn
// into a device ("CON", "nul.txt", "COM1") or silently trim (a trailing dot or space).
bool is_safe_file_name(std::string_view name);

// A file's chunk index as its entry lists it; an empty path: none, or one not fit to use.
struct chunk_index_entry {
    std::string path;        // relative to "releases/"
    std::uint64_t size = 0;  // the most its fetch may bring
    std::string sha256;      // the index's own digest text
};

// A patch that rebuilds the file from the copy of digest `from` (see patch_apply.h).
struct patch_entry {
    std::string from;        // the digest text of the copy it applies to
    std::string path;        // relative to "releases/"
    std::uint64_t size = 0;  // the most its fetch may bring
    std::string sha256;      // the patch's own digest text
};

// The bound of a download whose manifest entry lists no size (sites published before the tools
// wrote sizes): far above any launcher or game file of theirs, far below a volume an endless body
// would fill. The space such a file needs is counted at it too.
inline constexpr std::uint64_t unlisted_size_cap = std::uint64_t{64} << 20;

struct file_entry {
    std::string name;        // UTF-8, already known safe
    std::string sha256;      // wanted digest text; "" when absent
    std::uint64_t size = 0;  // the listed size, else unlisted_size_cap: the most its fetch may bring
    std::string path;        // relative to "releases/"
    bool size_listed = false;
    chunk_index_entry chunks;
    std::vector<patch_entry> patches{};
};

// The entry's "chunks" member when it is whole: a path, a size an index can have and a digest
// text; anything else is no index, and the file takes the whole download.
chunk_index_entry listed_chunk_index(const json_value& entry);

// The entry's "patches" that are whole: a "from" and a "sha256" of digest text, a path and a size
// above 0. Any other item is passed over: the file then comes by chunks or whole.
std::vector<patch_entry> listed_patches(const json_value& entry);

// The patch of `file` that applies to the copy of digest `local_sha256`; null when none does.
const patch_entry* patch_from(const file_entry& file, std::string_view local_sha256);

// Whether "windows" says the release's names may hold folders ("/"-separated parts).
bool declares_folders(const json_value& manifest);

// Why a manifest that declares folders is refused whole: "\"NAME\": " and the broken rule's
// sentence (release/game_path_rules.h); "" for one that keeps every rule, and for a flat one.
std::string tree_refusal(const json_value& manifest);

// The entries of "windows"."files" whose names are safe, in manifest order. In a flat manifest an
// entry whose name is unsafe (a folder part included), or the same file on Windows as an earlier
// entry's (case as Windows compares it, or malformed UTF-8 that converts to the same text), or one
// of the launcher's scratch names, is skipped. A manifest that declares folders lists its every
// entry, but for the marker entry kept for launchers from before folders; one with a tree_refusal
// lists none, with the refusal noted (common/failure.h) and logged.
std::vector<file_entry> listed_files(const json_value& manifest);

struct sheet_entry {
    bool complete = false;  // the entry has at least three values
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string sha256;
};

// The entries of a "pictures" object's "sheets", in order, incomplete ones included.
std::vector<sheet_entry> listed_sheets(const json_value& pictures);

// The local path of a listed name inside the game folder, each "/"-separated part a part of it, in
// the form the system takes however long it is (common/long_path.h).
std::filesystem::path game_file_path(const std::filesystem::path& game_folder, std::string_view name);
