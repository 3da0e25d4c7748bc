#pragma once
// Renders the release manifest the launcher reads.

#include "pack/pack_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A file's chunk index: where it lies under "releases/", its size and its own digest, so the
// manifest's signature covers it.
struct manifest_chunks {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(const manifest_chunks&) const = default;
};

// A patch that rebuilds the file from its copy of digest `from`, stored under `path`.
struct manifest_patch {
    std::string from;
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(const manifest_patch&) const = default;
};

struct manifest_file {
    std::string name;  // a safe file name (UTF-8), with folders only in a release with folders
    std::string sha256;
    std::uint64_t size = 0;
    std::optional<manifest_chunks> chunks{};  // files from chunked_file_threshold bytes up
    std::vector<manifest_patch> patches{};    // from earlier versions, where one is clearly smaller
};

struct manifest_pictures {
    std::string sha256;
    pack_table table;                        // head and sheets of the published pack
    std::vector<std::string> sheet_digests;  // one per sheet, in table order
};

struct manifest_launcher {
    std::string sha256;
    std::uint64_t size = 0;  // bounds the launcher's download of it
};

struct manifest_content {
    std::string version;
    std::uint64_t serial = 0;              // grows with every publication to the same site
    std::optional<std::uint64_t> expires;  // seconds since 1970, UTC
    bool folders = false;                  // the files' names may hold folders ("/"-separated)
    std::vector<manifest_file> files;      // in the order the launcher should fetch them
    std::optional<manifest_pictures> pictures;
    std::optional<manifest_launcher> launcher;
};

// The manifest's JSON text: every remote path is the content's stored path, one sheet per line. A
// release with folders says so, and lists first the entry launchers from before folders cannot
// fetch (release/game_path_rules.h).
std::string render_manifest(const manifest_content& content);
