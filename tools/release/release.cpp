/*
 * Turns a build folder into a release on a site. publish_release judges the input, takes the
 * site's lock, settles the launcher entry, serial and expiry, stores the files with their chunk
 * indexes and patches, and last hands the manifest over for publication. The manifest is filled
 * step by step and later checks read what earlier steps put there, so their order matters.
 * Problems gather in one list or come back as a text, and either ends the run. A dry run goes the
 * same way without the lock or any writing and stops at a description of the release.
 */
#include "release/release.h"

#include "common/files.h"
#include "common/json.h"
#include "release/build_listing.h"
#include "release/chunk_store.h"
#include "release/dry_run.h"
#include "release/game_path_rules.h"
#include "release/history.h"
#include "release/launcher_check.h"
#include "release/manifest_limits.h"
#include "release/manifest_patches.h"
#include "release/manifest_signature.h"
#include "release/manifest_writer.h"
#include "release/names.h"
#include "release/patch_jobs.h"
#include "release/patch_store.h"
#include "release/publication.h"
#include "release/serial_floor.h"
#include "release/site_lock.h"
#include "release/site_release.h"
#include "release/site_serial.h"
#include "release/store.h"
#include "support/key_files.h"
#include "support/tool_args.h"

#include <algorithm>
#include <optional>

// The launcher posts the notes only when the body's very first byte is "[" (no white space, no
// byte-order mark), and the page expects a JSON array.
std::string notes_problem(const std::string& notes) {
    json_value parsed;
    if (notes.empty() || notes[0] != '[')
        return "the patch notes must begin with \"[\" (no white space or byte-order mark before it)";
    if (!parse_json(notes.data(), notes.size(), parsed) || parsed.kind != json_kind::array)
        return "the patch notes are not one JSON array";
    // The notes share the manifest's limit. The figure in the message is written out by hand, so
    // it has to follow manifest_max_bytes.
    if (notes.size() > manifest_max_bytes)
        return "the patch notes are larger than the launcher reads (8,388,607 bytes)";
    // The page shows each entry as its "title" over a list of its "items"; anything else shows blank.
    for (std::size_t i = 0; i < parsed.items.size(); ++i) {
        const json_value& note = parsed.items[i];
        // Counted from one for the reader: the first entry is "patch note 1".
        const std::string which = "patch note " + std::to_string(i + 1) + ": ";
        if (note.kind != json_kind::object) return which + "not an object {\"title\": ..., \"items\": [...]}";
        if (note.member("title").kind != json_kind::string) return which + "\"title\" must be a text";
        const json_value& items = note.member("items");
        if (items.kind != json_kind::array) return which + "\"items\" must be an array of texts";
        for (const json_value& item : items.items)
            if (item.kind != json_kind::string) return which + "every one of \"items\" must be a text";
    }
    return "";
}

namespace {

// Opens the pack and checks the layout the launcher's sheet-by-sheet update relies on.
bool read_checked_table(const std::filesystem::path& pack, pack_table& table,
                        std::vector<std::string>& problems) {
    const unique_file in(open_file(pack, "rb"));
    if (!in) {
        problems.push_back("pictures.tpak: cannot be read");
        return false;
    }
    std::string error;
    if (!read_pack_table(in.get(), table, error)) {
        problems.push_back("pictures.tpak: not a usable pictures pack: " + error);
        return false;
    }
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(pack, size_error);
    // A failed file_size returns the largest possible number, so the error is looked at first and
    // the layout check never sees that value.
    error = size_error ? "its size cannot be read" : check_pack_layout(table, size);
    if (!error.empty()) {
        problems.push_back("pictures.tpak: the launcher cannot update this pack sheet by sheet: " + error);
        return false;
    }
    return true;
}

// Where the table says the pack ends. It relies on the last sheet listed being the last in the
// file: offset 9,000 and size 500 give 9,500. A pack without sheets ends with its head.
// publish_release compares this with the size it stored.
std::uint64_t pack_end(const pack_table& table) {
    return table.sheets.empty() ? table.head : table.sheets.back().offset + table.sheets.back().size;
}

// Counts the bytes digested across the files of one publication for the caller's progress.
struct digest_progress {
    std::function<void(std::uint64_t, std::uint64_t)> report;
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    // The count runs on across files, so one object has to serve every store call of a
    // publication.
    void add(std::uint64_t bytes) {
        done += bytes;
        if (report) report(done, total);
    }
};

// Digests one file and, outside a dry run, copies it into the files folder. Both roads fill
// `stored` alike, so the callers build the same manifest either way. On false the reason has been
// added to `problems`.
bool store(const std::filesystem::path& from, const std::filesystem::path& files_folder,
           const pack_table* table, stored_file& stored, std::vector<std::string>& problems,
           digest_progress& progress, bool dry_run) {
    std::string error;
    const auto add = [&progress](std::uint64_t bytes) { progress.add(bytes); };
    if (dry_run ? !digest_file(from, table, stored, error, add)
                : !store_file(from, files_folder, table, stored, error, add)) {
        problems.push_back(error);
        return false;
    }
    // Sizes go into the manifest as numbers, and one at or above this limit is refused rather than
    // listed.
    if (stored.size >= exact_number_limit) {
        problems.push_back(path_utf8(from) + ": too large for the manifest's numbers");
        return false;
    }
    return true;
}

// Stores the build's files, each big one with its chunk index, the index after its file: both
// are in place before the manifest names them.
bool store_files(const release_input& input, const build_listing& listing,
                 const std::filesystem::path& releases, manifest_content& manifest, chunk_indexes& indexes,
                 const earlier_versions& earlier, std::vector<std::string>& problems,
                 digest_progress& progress) {
    const std::filesystem::path files_folder = releases / "files";
    struct waiting_patch {
        // A position and not a pointer: manifest.files grows while the build is walked, and growth
        // may move its entries.
        std::size_t entry;
        std::filesystem::path build_file;
        // Points into the caller's map of earlier versions, which has to outlive the patch jobs.
        const std::vector<std::string>* earlier;
    };
    std::vector<waiting_patch> waiting;
    // The first file that cannot be stored ends the publication: on a full disk the next would fail alike.
    for (const build_file& file : listing.files) {
        stored_file stored;
        // No pack table: these files are digested whole, not sheet by sheet.
        if (!store(file.path, files_folder, nullptr, stored, problems, progress, input.dry_run)) return false;
        manifest_file entry{file.name, stored.sha256, stored.size};
        // A file below the threshold keeps `chunks` unset, so its patches are later weighed
        // against its whole size.
        if (stored.size >= chunked_file_threshold) {
            indexed_file indexed;
            std::string error;
            // The stored copy is cut, not the build's file: the index describes the bytes served.
            const std::filesystem::path cut = input.dry_run ? file.path : files_folder / stored.sha256;
            if (!index_file(cut, stored.sha256, stored.size, releases, !input.dry_run, indexed, error,
                            input.warn)) {
                problems.push_back(error);
                return false;
            }
            entry.chunks = indexed.entry;
            // Keyed by digest, so two names with the same bytes share one index.
            indexes[stored.sha256] = std::move(indexed.index);
        }
        // The size of the list is the position this file's entry is about to take, so this must
        // stand before the push_back below. A name without earlier versions is not queued.
        if (const auto found = earlier.find(folded_name(file.name)); found != earlier.end())
            waiting.push_back({manifest.files.size(), file.path, &found->second});
        manifest.files.push_back(std::move(entry));
    }
    // Patches last, on every core: the entries no longer move.
    std::vector<patch_job> jobs;
    for (const waiting_patch& wait : waiting) {
        // The jobs keep pointers to these entries and add the patches through them, so
        // manifest.files must not grow again until make_patches has returned.
        manifest_file& entry = manifest.files[wait.entry];
        // A file the earlier releases all held as it is now needs no patch.
        if (std::all_of(wait.earlier->begin(), wait.earlier->end(),
                        [&entry](const std::string& old) { return old == entry.sha256; }))
            continue;
        // Found again by digest; a file that was not chunked gives null. The job points into
        // `indexes`, which therefore stays untouched while the jobs run.
        const auto index = indexes.find(entry.sha256);
        jobs.push_back({&entry, input.dry_run ? wait.build_file : files_folder / entry.sha256,
                        index == indexes.end() ? nullptr : &index->second, wait.earlier});
    }
    const patch_run run{releases, !input.dry_run, input.report, input.warn, input.patch_progress};
    if (std::string error = make_patches(jobs, run); !error.empty()) {
        problems.push_back(error);
        return false;
    }
    return true;
}

// Everything that can be judged before a byte is written.
struct checked_input {
    build_listing listing;
    // Filled when the build holds a pictures pack; otherwise it stays empty and is not read.
    pack_table table;
    std::string notes;
    std::string launcher;  // the launcher's bytes
    // Empty for an unsigned release. Whether it is set decides about the trusted keys, the
    // launcher checks and the manifest patches later on.
    std::optional<p256_private_key> key;
};

// A launcher built with a serial floor above this release's serial would refuse the very manifest
// that brings it, and every release until the serials pass its floor.
std::string launcher_floor_problem(const std::string& bytes, std::uint64_t serial) {
    // No launcher was given, so there is no floor to compare.
    if (bytes.empty()) return {};
    const std::optional<std::uint64_t> floor = serial_floor_in(bytes);
    // A floor equal to the serial passes: floor 120 takes serial 120 but would refuse 119.
    if (!floor || *floor <= serial) return {};
    return "the launcher was built with the serial floor " + std::to_string(*floor) +
           ", above this release's serial " + std::to_string(serial) +
           ": it would refuse this release; build it with TORVALE_SERIAL_FLOOR at most " +
           std::to_string(serial);
}

// A size that cannot be read counts as 0, as it feeds the progress total alone.
std::uint64_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Has to cover what publish_release passes to store: the listed files, the pack and the launcher.
// Anything stored in addition must be added here too, or the progress would run past its total.
std::uint64_t bytes_to_digest(const release_input& input, const checked_input& checked) {
    std::uint64_t total = 0;
    // Each byte of the build once: the bar says how much of the build has been read.
    for (const build_file& file : checked.listing.files) total += size_of(file.path);
    if (!checked.listing.pictures.empty()) total += size_of(checked.listing.pictures);
    if (!input.launcher.empty()) total += size_of(input.launcher);
    return total;
}

// Brings two spellings of a folder to one form, following links and removing "..".
// weakly_canonical accepts a path whose end does not exist yet, as with a new site's folder. When
// a step fails, the best form reached so far is returned.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    const std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : real;
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // For the folder /build, /build/site gives "site" and lies inside, and /build itself gives "."
    // and counts as inside too. /site gives "../site" and lies outside. Paths with no common root
    // give an empty result, which also means outside.
    const std::filesystem::path relative = resolved(path).lexically_relative(resolved(folder));
    return !relative.empty() && *relative.begin() != "..";
}

// The build's name is folded and the constant is not, so game_executable has to be written in
// folded form.
bool has_game_executable(const build_listing& listing) {
    for (const build_file& file : listing.files)
        if (folded_name(file.name) == game_executable) return true;
    return false;
}

// What players could not play, though the launcher would take it.
void check_playable(const release_input& input, const build_listing& listing,
                    std::vector<std::string>& problems) {
    // An empty build gets this one message and not a second one about the missing executable. A
    // build with nothing but pictures is told that the executable is missing.
    if (listing.files.empty() && listing.pictures.empty())
        problems.push_back("the build folder " + path_utf8(input.build_folder) + " holds no files");
    else if (!has_game_executable(listing))
        problems.push_back(std::string("the build has no ") + game_executable +
                           ", the game's executable the launcher starts");
}

// Gathers as many problems as it can in one run, so the publisher can mend them together; a site
// inside the build folder is the one that ends it at once. The result is judged by the whole list,
// so `problems` must be empty on entry. On false `checked` may be half filled and must not be
// used.
bool check_input(const release_input& input, checked_input& checked, std::vector<std::string>& problems) {
    // Every publication would otherwise publish the site into itself.
    if (inside(input.site_folder, input.build_folder)) {
        problems.push_back("the site folder " + path_utf8(input.site_folder) +
                           " lies inside the build folder " + path_utf8(input.build_folder) +
                           "; give a site folder outside it");
        return false;
    }
    if (input.version.empty())
        problems.push_back("--version is missing: players would see a release without a version");
    if (!is_valid_utf8(input.version)) problems.push_back("the version text is not valid UTF-8");
    // Remembered so that problems found earlier, such as a missing version, do not suppress the
    // playability check below.
    const std::size_t before = problems.size();
    checked.listing = list_build(input.build_folder, problems);
    // A build whose names were refused is judged again once they are mended.
    if (problems.size() == before) check_playable(input, checked.listing, problems);
    // Opened and closed again at once: an unreadable file shows here and not halfway through the
    // storing.
    for (const build_file& file : checked.listing.files)
        if (!unique_file(open_file(file.path, "rb"))) problems.push_back(file.name + ": cannot be read");
    // The result can be dropped, because each failure has added its reason to `problems`.
    if (!checked.listing.pictures.empty())
        read_checked_table(checked.listing.pictures, checked.table, problems);
    if (!input.notes.empty()) {
        if (!read_whole_file(input.notes, checked.notes))
            problems.push_back("cannot read the patch notes " + path_utf8(input.notes));
        else if (const std::string problem = notes_problem(checked.notes); !problem.empty())
            problems.push_back(problem);
    }
    if (!input.launcher.empty()) {
        // The bytes stay in checked.launcher, where the checks for the signing key, for folders
        // and for the serial floor read them again.
        if (!std::filesystem::is_regular_file(input.launcher) ||
            !read_whole_file(input.launcher, checked.launcher))
            problems.push_back("cannot read the launcher " + path_utf8(input.launcher));
        else if (!is_windows_x64_executable(checked.launcher))
            problems.push_back("the launcher " + path_utf8(input.launcher) +
                               " is not a Windows x64 executable");
    }
    if (!input.key.empty()) {
        std::string problem;
        // emplace sets the key before it is read, so checked.key holds a value even when the
        // reading fails. The problem added here makes check_input return false, which keeps that
        // key from being used.
        if (!read_private_key_file(path_utf8(input.key), checked.key.emplace(), problem))
            problems.push_back("the signing key " + problem);
    }
    if (input.expires_days > most_expiry_days)
        problems.push_back("--expires is at most " + std::to_string(most_expiry_days) + " days");
    // Launchers with keys refuse a manifest that never expires: it could be replayed for ever.
    if (!input.key.empty() && input.expires_days == 0)
        problems.push_back(
            "a signed release needs --expires: launchers with keys refuse one that never expires");
    return problems.empty();
}

// The launcher the site names now, as stored beside its manifest; empty when it names none.
std::string site_launcher(const std::filesystem::path& releases, std::string& path) {
    // Two results tell three cases apart. An empty `path` means the site names no launcher, a
    // `path` with empty bytes means the named one cannot be read, and both filled means it can be
    // checked.
    std::string body;
    json_value manifest;
    if (!read_whole_file(releases / "manifest.json", body) || !parse_json(body.data(), body.size(), manifest))
        return {};
    path = manifest.member("windows").member("launcher").text_or("path", "");
    std::string bytes;
    // What a failed read left behind is dropped, so the caller sees an unreadable launcher and not
    // half of one.
    if (!path.empty() && !read_whole_file(releases / utf8_path(path), bytes)) bytes.clear();
    return bytes;
}

// Players update only through a launcher that carries the signing key; one that does not refuses
// this release and every later one.
void check_launchers_carry_key(const release_input& input, const checked_input& checked,
                               const std::filesystem::path& releases, std::vector<std::string>& problems) {
    // An unsigned release has no key to carry, and --new-key says that the launchers out there are
    // not expected to carry this one.
    if (!checked.key || input.new_key) return;
    const std::string id = key_id(checked.key->public_key);
    const std::string advice = " (key " + id.substr(0, 16) +
                               "...): publish a launcher carrying both keys first, or give --new-key if "
                               "this key is meant to replace them (see the README's rotation steps)";
    std::string named;
    // Fills `named` as well, so it has to run before the tests below.
    const std::string current = site_launcher(releases, named);
    if (named.empty()) {
        if (input.warn)
            input.warn("the site names no launcher: whether players' launchers carry the signing key is not "
                       "checked");
    } else if (current.empty()) {
        problems.push_back("the site's launcher " + named +
                           " cannot be read to check it carries the signing key");
    } else if (!carries_release_key(current, checked.key->public_key)) {
        problems.push_back("the launcher the site names now (" + named + ") does not carry the signing key" +
                           advice);
    }
    // Checked besides the site's launcher, since each guards a different step: the site's stands
    // for what players run now and has to accept this release, while the given one replaces it and
    // has to accept the next.
    if (!checked.launcher.empty() && !carries_release_key(checked.launcher, checked.key->public_key))
        problems.push_back("the launcher " + path_utf8(input.launcher) + " does not carry the signing key" +
                           advice);
}

// The launcher entry the new manifest carries when no --launcher is given: the site's own, as it
// is, so a publication never drops it in silence.
std::string keep_site_launcher(const release_input& input, const site_release& current,
                               const std::filesystem::path& releases, manifest_content& manifest) {
    // Nothing to keep when the publisher chose a launcher, chose none, or the site has no release
    // yet.
    if (input.no_launcher || !input.launcher.empty() || !current.present) return "";
    // The entry is about to be published in a new manifest, perhaps under a new signature, so it
    // is copied only from one that was verified.
    if (!current.verified)
        return "the site's manifest cannot be verified (" + current.refusal +
               "), so its launcher entry cannot be kept: give --launcher=EXE to publish a launcher, or "
               "--no-launcher to publish none";
    manifest.launcher = current.content.launcher;
    if (!manifest.launcher) return "";
    stored_file stored{manifest.launcher->sha256, manifest.launcher->size, {}};
    // The entry is kept by digest alone, so the stored file is compared with it first; otherwise
    // the new manifest could name a launcher that players cannot fetch.
    if (!stored_copy_matches(releases / utf8_path(stored_path(stored.sha256)), stored))
        return "the site's launcher " + stored_path(stored.sha256) +
               " is gone or holds other bytes: give --launcher=EXE to publish it again, or --no-launcher";
    return "";
}

// Players' launchers replace themselves with the one a release lists before they fetch a game
// file, so a release with folders reaches them through a launcher that reads folders, or not at all.
std::string launcher_folders_problem(const release_input& input, const checked_input& checked,
                                     const manifest_content& manifest,
                                     const std::filesystem::path& releases) {
    if (!manifest.folders) return "";
    // A launcher given for this release is judged first. Without one the entry kept from the site
    // is, and its bytes are read from the store.
    std::string bytes = checked.launcher;
    std::string named = path_utf8(input.launcher);
    if (bytes.empty() && manifest.launcher) {
        named = stored_path(manifest.launcher->sha256) + " (the site's launcher)";
        if (!read_whole_file(releases / utf8_path(stored_path(manifest.launcher->sha256)), bytes))
            return "the launcher " + named + " cannot be read to check it reads folders";
    }
    // Only a warning: without a launcher in the release there is nothing to check.
    if (bytes.empty()) {
        if (input.warn)
            input.warn(
                "the build has folders and the release names no launcher: launchers from before folders "
                "keep the release they have and never move this one in");
        return "";
    }
    // A plain search through the executable's bytes for the marker that launchers able to read
    // folders contain.
    if (bytes.find(folders_marker) != std::string::npos) return "";
    return "the build has folders, but the launcher the release lists, " + named +
           ", is from before folders: players' launchers update themselves to it first and would then keep "
           "the release they have. Give --launcher=Torvale.exe built from this version or later: players' "
           "launchers replace themselves with it before they fetch any game file";
}

// Same files, pack, launcher and version: a publication would only change the serial.
bool same_release(const manifest_content& next, const manifest_content& now) {
    // Files are compared by position, so the same files in another order count as a change. Chunks
    // and patches are not compared, as they do not alter what a player ends up with.
    if (next.version != now.version || next.files.size() != now.files.size()) return false;
    for (std::size_t i = 0; i < next.files.size(); ++i)
        if (next.files[i].name != now.files[i].name || next.files[i].sha256 != now.files[i].sha256)
            return false;
    // A missing part counts as an empty digest: missing in both is equal, while gaining or losing
    // the pictures or the launcher is a change.
    const auto digest = [](const auto& part) { return part ? part->sha256 : std::string(); };
    return digest(next.pictures) == digest(now.pictures) && digest(next.launcher) == digest(now.launcher);
}

// Hints for what the publisher may have meant, said before anything is written.
void hint(const release_input& input, const site_release& current, const checked_input& checked,
          const std::filesystem::path& releases) {
    if (!input.warn) return;
    if (current.verified && current.content.version == input.version)
        input.warn("--version " + input.version +
                   " repeats the site's current release: players see no new version");
    // The signer is known but its key is not among the trusted ones. After a change of key this is
    // the usual sign that the old public half was not given.
    if (checked.key && !current.signer.empty() && !current.verified &&
        current.signer != key_id(checked.key->public_key))
        input.warn("the site's manifest is signed by another key (" + current.signer.substr(0, 16) +
                   "...): give --trust=PUBLIC.pem with that key's public half so the serial follows it");
    const std::size_t kept = history_serials(releases).size();
    // With 8 releases kept and --patches-from=3, players on the 5 older ones get no patches made
    // for them.
    if (input.patches_from > 0 && kept > input.patches_from)
        input.warn("the site keeps " + std::to_string(kept) +
                   " earlier releases; patches are made from the newest " +
                   std::to_string(input.patches_from) + " only (--patches-from=N makes them from more)");
}

}  // namespace

std::string published_line(const manifest_content& manifest, const p256_private_key* key) {
    return "published release " + manifest.version + ": serial " + std::to_string(manifest.serial) +
           (manifest.expires ? ", expires " + utc_date(*manifest.expires) : std::string(", never expires")) +
           (key ? ", signed with key " + key_id(key->public_key) : std::string(", unsigned"));
}

// An empty list means success, which includes a dry run and a build the site already serves.
// Otherwise it holds the problems for the publisher to read.
std::vector<std::string> publish_release(const release_input& input) {
    std::vector<std::string> problems;
    checked_input checked;
    // Comes before the lock, so a faulty input neither waits for another publication nor holds one
    // up.
    if (!check_input(input, checked, problems)) return problems;
    if (std::string problem = play_folder_problem(input.site_folder); !problem.empty()) return {problem};
    if (input.no_launcher && !input.launcher.empty())
        return {"--launcher and --no-launcher contradict each other"};
    // Declared at this level, so the lock is held until the function returns and covers the
    // reading of the current release as well as the writing.
    site_lock lock;
    if (!input.dry_run)
        if (std::string problem = lock.take(input.site_folder, "publish " + input.version, input.lock_wait);
            !problem.empty())
            return {problem};

    const std::filesystem::path releases = input.site_folder / "play" / "releases";
    const std::filesystem::path files_folder = releases / "files";
    std::error_code absent;
    if (!checked.key && !input.unsigned_on_purpose &&
        std::filesystem::exists(releases / "manifest.json.sig", absent))
        return {"the site's release is signed (" + path_utf8(releases / "manifest.json.sig") +
                "): an unsigned one would stop every launcher with keys from updating; give --key, or "
                "--unsigned if that is meant"};
    // Reads the site's manifest and launcher, so outside a dry run it has to come after the lock
    // is taken.
    check_launchers_carry_key(input, checked, releases, problems);
    if (!problems.empty()) return problems;
    // Read once, so the serial and the expiry start from the same moment. A clock given in the
    // input takes its place.
    const std::int64_t now = input.clock != 0 ? input.clock : seconds_now();
    manifest_content manifest;
    manifest.version = input.version;
    // A slash in a listed name means the file lies in a subfolder; one such file sets the flag for
    // the whole release.
    manifest.folders =
        std::any_of(checked.listing.files.begin(), checked.listing.files.end(),
                    [](const build_file& file) { return file.name.find('/') != std::string::npos; });
    // Unsigned, nothing on the site can be proven, so its serial is taken as it stands.
    std::vector<p256_public_key> trusted;
    // The signing key's own public half is trusted without being named. Releases signed by an
    // earlier key verify only when that key is among input.trusted.
    if (checked.key) {
        trusted = input.trusted;
        trusted.push_back(checked.key->public_key);
    }
    const site_release current = read_site_release(releases, trusted);
    if (!current.present && input.report)
        input.report("starting a new site at " + path_utf8(input.site_folder));
    // May fill manifest.launcher from the site, and the folder check after it reads that entry, so
    // the two must stay in this order.
    if (std::string problem = keep_site_launcher(input, current, releases, manifest); !problem.empty())
        return {problem};
    if (std::string problem = launcher_folders_problem(input, checked, manifest, releases); !problem.empty())
        return {problem};
    hint(input, current, checked, releases);
    const serial_choice serial = next_serial(releases / "manifest.json", trusted, now);
    if (!serial.possible) return {serial.problem};
    if (!serial.warning.empty() && input.warn) input.warn(serial.warning);
    manifest.serial = serial.serial;
    // Needs the chosen serial and still comes before the first file is stored, so a refusal here
    // leaves no new files behind.
    if (const std::string problem = launcher_floor_problem(checked.launcher, serial.serial); !problem.empty())
        return {problem};
    // With 30 days this adds 2,592,000 seconds; the 64-bit factor keeps the product from being
    // worked out in a narrower type. Zero days leaves `expires` unset, which means the release
    // never expires.
    if (input.expires_days > 0)
        manifest.expires = static_cast<std::uint64_t>(now) + input.expires_days * std::uint64_t{86400};
    digest_progress progress{input.progress, 0, bytes_to_digest(input, checked)};
    chunk_indexes indexes;
    // With --patches-from=0 the map is empty, so store_files queues no jobs and no file patches
    // are made.
    const earlier_versions earlier =
        input.patches_from == 0 ? earlier_versions{}
                                : read_earlier_versions(releases, input.patches_from, trusted, input.warn);
    if (!store_files(input, checked.listing, releases, manifest, indexes, earlier, problems, progress))
        return problems;
    if (!checked.listing.pictures.empty()) {
        stored_file stored;
        if (!store(checked.listing.pictures, files_folder, &checked.table, stored, problems, progress,
                   input.dry_run))
            return problems;
        // The table was read during the input check and the digests only now. A pack replaced in
        // between could pair one pack's table with another's digests: a table ending at 9,500
        // beside 9,600 stored bytes is refused here.
        if (stored.sheet_digests.size() != checked.table.sheets.size() ||
            stored.size != pack_end(checked.table))
            return {"pictures.tpak changed while it was being published"};
        manifest.pictures = manifest_pictures{stored.sha256, checked.table, stored.sheet_digests};
    }
    if (!input.launcher.empty()) {
        stored_file stored;
        if (!store(input.launcher, files_folder, nullptr, stored, problems, progress, input.dry_run))
            return problems;
        // Does not overwrite a kept entry, because keep_site_launcher leaves the manifest alone
        // when a launcher is given.
        manifest.launcher = manifest_launcher{stored.sha256, stored.size};
    }

    const std::filesystem::path notes_path = input.site_folder / "play" / "api" / "patch_notes";
    // Signed by the same key (or unsigned again): a change of key or of signing is a change.
    const std::string signer = checked.key ? key_id(checked.key->public_key) : std::string();
    // Compares digests, so it has to wait until the files, the pictures and the launcher are all
    // in the manifest. Only a verified release counts as the one the site serves.
    if (current.verified && current.signer == signer && same_release(manifest, current.content)) {
        // Re-signing the same release is what refresh is for; a second publication would only
        // make every player fetch the manifest pair again.
        std::string notes_now;
        // Notes that cannot be read, for example because there are none yet, count as different
        // and are written.
        const bool new_notes =
            !input.notes.empty() && (!read_whole_file(notes_path, notes_now) || notes_now != checked.notes);
        std::string reason;
        // The manifest does not name the notes, so they can change without a new serial.
        if (new_notes && !input.dry_run && !write_text_file(notes_path, checked.notes, &reason))
            return {"cannot write " + path_utf8(notes_path) + ": " + reason};
        if (input.report)
            input.report("nothing changed: the site serves this build as release " + current.content.version +
                         " (serial " + std::to_string(current.content.serial) + "); nothing published" +
                         (new_notes ? (input.dry_run ? "; the patch notes would be written"
                                                     : "; the patch notes were written")
                                    : "") +
                         " (torvale-release refresh signs it again with a new expiry)");
        return {};
    }
    if (input.dry_run) {
        for (const std::string& line : describe_release(manifest, releases, indexes))
            if (input.report) input.report(line);
        // Asks for a key because publish_manifest plans these patches for signed releases only.
        // The manifest is rendered here to measure it, and nothing is written.
        if (checked.key && input.report) {
            const std::string body = render_manifest(manifest);
            input.report(
                manifest_patches_line(plan_manifest_patches(releases, body, manifest.serial), body.size()));
        }
        return {};
    }
    // Measured against the release the site serves until the manifest below replaces it.
    const std::string fetch = fetch_summary(manifest, releases, indexes);
    // Without new notes an existing file stays as it is. A site that has none gets "[]", the
    // shortest text that meets the rules of notes_problem.
    if (!input.notes.empty() || !std::filesystem::exists(notes_path)) {
        std::string reason;
        if (!write_text_file(notes_path, input.notes.empty() ? std::string("[]") : checked.notes, &reason))
            return {"cannot write " + path_utf8(notes_path) + ": " + reason};
    }
    // Last, so the site names the new release only once everything it names is in place.
    if (std::string problem =
            publish_manifest(releases, manifest, checked.key ? &*checked.key : nullptr, input.report);
        !problem.empty())
        return {problem};
    if (input.report) {
        // Reached with --no-launcher: otherwise the site's entry was kept or a given launcher took
        // its place.
        if (current.verified && current.content.launcher && !manifest.launcher)
            input.report("removed the launcher entry: players' launchers no longer update themselves");
        input.report(fetch);
        input.report(published_line(manifest, checked.key ? &*checked.key : nullptr));
    }
    return {};
}
