#pragma once
// Publishing a release: turns a folder holding a game build into a site folder that any static web
// server can serve to the launcher.
//
//   SITE/play/releases/manifest.json     what the release is made of, written last
//   SITE/play/releases/manifest.json.sig its signature, written just before it (with a key)
//   SITE/play/releases/files/<sha256>    every file under its own digest, so a CDN may keep it forever
//   SITE/play/releases/chunks/<sha256>   the chunk index of each file of 1 MiB or more
//   SITE/play/releases/patches/<old>-<new> a patch from an earlier release's copy, where it pays
//   SITE/play/releases/manifests/<serial>.json(.sig) every publication's manifest, kept
//   SITE/play/api/patch_notes            the patch notes (a JSON array)
//
// Files of earlier releases stay, so launchers in the middle of an update keep finding what their
// manifest named.

#include "common/signature.h"
#include "release/manifest_writer.h"
#include "release/site_lock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct release_input {
    std::filesystem::path build_folder;  // the game's files, and "pictures.tpak" if the game has one
    std::filesystem::path site_folder;   // the web server's root
    std::filesystem::path launcher;      // the newest launcher executable; empty: the site's entry is kept
    std::filesystem::path notes;         // a JSON array of patch notes; empty: keep the site's notes
    std::string version;                 // as the player sees it (UTF-8)
    std::filesystem::path key{};         // a P-256 private key (PEM) to sign with; empty: unsigned
    std::uint64_t expires_days = 0;      // the manifest expires this many days after publication; 0: never
                                         // (refused with a key: launchers with keys refuse it)
    // With a key, a manifest already on the site counts for the next serial only when one of these
    // keys, or the signing key's own public half, verifies it.
    std::vector<p256_public_key> trusted{};
    std::int64_t clock = 0;  // seconds since 1970 to publish at; 0: the system's clock
    // Told the bytes digested so far and their total while the files are stored; may be empty.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress{};
    // Told as each file's patches are begun: files begun, their count, the file's name and size.
    std::function<void(std::size_t begun, std::size_t total, const std::string& name, std::uint64_t size)>
        patch_progress{};
    // Told, one sentence each, what was passed over without stopping the publication; may be empty.
    std::function<void(const std::string& warning)> warn{};
    // Publishing unsigned onto a site whose release is signed stops every launcher with keys from
    // updating; only done when the publisher says so.
    bool unsigned_on_purpose = false;
    // Signing with a key the launchers on the site (and the one published) do not carry is refused
    // unless the publisher says it is a new key on purpose.
    bool new_key = false;
    // Judges and digests everything but writes nothing: `report` is told, a line each, what the
    // publication would change on the site and what players would fetch.
    bool dry_run = false;
    // Patches are made against the files of this many of the site's newest earlier releases; 0: none.
    std::size_t patches_from = 1;
    std::function<void(const std::string& line)> report{};
    // Takes the launcher entry out of the manifest: players' launchers stop updating themselves.
    bool no_launcher = false;
    // How long to wait for another run that holds the site's lock.
    std::chrono::milliseconds lock_wait = site_lock_wait;
};

// Publishes the release. Returns every problem found (empty on success); whatever is refused or
// fails, the site still serves its previous release (files stored under their digests may stay:
// no manifest names them).
std::vector<std::string> publish_release(const release_input& input);

// "published release 1.4: serial N, expires DATE, signed with key ID": what a publisher needs for
// the launcher's floor and the next refresh. `key` may be null (unsigned).
std::string published_line(const manifest_content& manifest, const p256_private_key* key);

// Why `notes` cannot be published as the patch notes the page shows, or "" when they can.
std::string notes_problem(const std::string& notes);

// Signed manifests expire within a year at most: one that outlives its key's rotation, or a
// studio's attention, could be served back to players for that long.
inline constexpr std::uint64_t most_expiry_days = 366;

// The executable players start: the launcher starts the game by this name.
inline constexpr char game_executable[] = "torvale3d.exe";
