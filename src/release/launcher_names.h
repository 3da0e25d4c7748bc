#pragma once
// The names the launcher makes for itself: beside the game's files in the game folder, and beside
// Torvale.exe and the settings file. Every temporary is built here from one suffix, so that a new
// kind of temporary cannot miss the leftover sweep, and the publishing tools refuse a game file
// whose name one of them would take.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a file is written as before it is moved over its name: proven or complete only there.
inline constexpr std::string_view temporary_suffix = ".new";
// A file's patch waits at NAME + patch_suffix + temporary_suffix while it is applied: the name of
// a ".new" of a file not listed, so one a killed run left goes with the other leftovers.
inline constexpr std::string_view patch_suffix = ".patch";
// The running launcher moved aside while the new one takes its name.
inline constexpr std::string_view retired_suffix = ".old";

// The pictures pack, rebuilt beside itself like any other file.
inline constexpr std::string_view pack_file_name = "pictures.tpak";
// The pack's published digest, written once the commit moved the pack: it spares reading the pack.
inline constexpr std::string_view pack_digest_name = "pictures.sha256";
// The serial of the newest signed manifest accepted for this folder.
inline constexpr std::string_view serial_record_name = "manifest.serial";
// Held by one update run for its whole length, so that no second run (another launcher,
// torvale-sync) writes the same temporaries at the same time.
inline constexpr std::string_view folder_lock_name = "torvale.lock";

// The launcher's record of the game files it proved, and of where the rolling check goes on.
inline constexpr std::string_view record_file_name = "torvale.record";
// The site's texts the last verified run kept, asked about again with their validators.
inline constexpr std::string_view kept_manifest_name = "torvale.manifest.kept";
inline constexpr std::string_view kept_signature_name = "torvale.signature.kept";
inline constexpr std::string_view kept_history_signature_name = "torvale.history.kept";
inline constexpr std::string_view kept_notes_name = "torvale.notes.kept";
// The site's manifest as a patch of the kept one makes it, written at this name's temporary until
// its signature proves it.
inline constexpr std::string_view patched_manifest_name = "torvale.manifest.patched";
// Made and removed at once: its write time is the file system's own clock.
inline constexpr std::string_view clock_probe_name = "torvale.clock";

// `path` + ".new".
std::filesystem::path temporary_of(const std::filesystem::path& path);
// `local` + ".patch.new".
std::filesystem::path patch_temporary_of(const std::filesystem::path& local);
// `path` + ".old".
std::filesystem::path retired_of(const std::filesystem::path& path);

// The name a temporary of the launcher's making stands for ("a.dat" for "a.dat.new"); none for a
// name that is not one or is the bare suffix.
std::optional<std::string_view> temporary_target(std::string_view name);

// Whether a game file of this name would be taken for a temporary on a player's disk: it ends with
// the suffix in any letter case, as Windows compares names.
bool looks_like_temporary(std::string_view name);

// A regular file itself, not a link to one.
bool is_plain_file(const std::filesystem::path& path);

// Whether the temporary at `path` may be taken, gone on from or digested: a plain file of its own
// (no link, one name, so moving it in never shares the game's bytes with a file elsewhere) no
// longer than `most_bytes`, so a huge or sparse leftover is never read.
bool usable_temporary(const std::filesystem::path& path, std::uint64_t most_bytes);

// Why a game file may not bear `name`, as the launcher would take it for one of its own
// temporaries; "" when it may. A name ending in ".new" (in any case) is one; so is "X.patch" while
// `listed` says a file "X" is listed too (as Windows compares names), since X's patch waits at
// "X.patch.new", where this file's own download would wait. The launcher skips such an entry and
// the publishing tools refuse it, with these words.
std::string scratch_name_clash(std::string_view name, const std::function<bool(std::string_view)>& listed);
