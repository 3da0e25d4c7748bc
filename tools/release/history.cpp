/*
 * Brings earlier releases of a site back, lists them and clears away what is no longer named.
 * Rollback and refresh both run through republish(), which checks its input, takes the site lock,
 * verifies a stored manifest, gives its contents a new serial and expiry and hands them to
 * publish_manifest(). prune_site() marks and sweeps: it collects the paths that the kept manifests
 * name, lists the rest and deletes only once that list is complete. The serial in the file name of
 * a history entry, read back by history_serials(), is what identifies a release here.
 */
#include "release/history.h"

#include "common/files.h"
#include "common/json.h"
#include "common/sha256.h"
#include "release/manifest_pair.h"
#include "release/manifest_patch.h"
#include "release/manifest_patches.h"
#include "release/manifest_reader.h"
#include "release/manifest_signature.h"
#include "release/publication.h"
#include "release/release.h"
#include "release/site_release.h"
#include "release/site_serial.h"
#include "release/store.h"
#include "support/key_files.h"
#include "support/tool_args.h"

#include <algorithm>
#include <set>

namespace {

std::filesystem::path releases_of(const std::filesystem::path& site) {
    return site / "play" / "releases";
}

// Every file the manifest names stays where it was, or the rollback would name missing files.
void check_files_present(const std::filesystem::path& releases, const manifest_content& content,
                         std::vector<std::string>& problems) {
    std::vector<std::string> paths;
    for (const manifest_file& file : content.files) {
        paths.push_back("files/" + file.sha256);
        if (file.chunks) paths.push_back(file.chunks->path);
    }
    if (content.pictures) paths.push_back("files/" + content.pictures->sha256);
    // The loop goes on after a missing path, so the caller gets the whole list at once. A lookup
    // that fails counts as absent and stops the republication too.
    for (const std::string& path : paths)
        if (std::error_code error; !std::filesystem::exists(releases / utf8_path(path), error))
            problems.push_back(path + " is gone from the site (pruned?): cannot publish it again");
}

// A patch only spares bytes: one pruned since is left out of the entry, and players of its
// earlier release take chunks or the whole file instead.
void drop_missing_patches(const std::filesystem::path& releases, manifest_content& content) {
    for (manifest_file& file : content.files)
        std::erase_if(file.patches, [&releases](const manifest_patch& patch) {
            // A lookup error drops the patch as well: that costs players a shortcut, not the file.
            std::error_code error;
            return !std::filesystem::exists(releases / utf8_path(patch.path), error);
        });
}

// Gives a rollback the launcher entry of the manifest served now. An unreadable manifest and one
// without a launcher both yield nothing, and the republished release then names no launcher.
std::optional<manifest_launcher> current_launcher(const std::filesystem::path& releases) {
    std::string body;
    manifest_content current;
    std::string ignored;
    if (!read_whole_file(releases / "manifest.json", body) || !read_manifest_content(body, current, ignored))
        return std::nullopt;
    return current.launcher;
}

// Every "path" member anywhere in a manifest: files, the pack, the launcher and whatever later
// entries name beside them.
void collect_paths(const json_value& value, std::set<std::string>& paths) {
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        // In an object keys[i] names items[i]; the kind is tested first so that keys is not
        // indexed for other values. Paths are normalised to the form prune_site() compares with:
        // "files/./ab" is stored as "files/ab".
        if (value.kind == json_kind::object && value.keys[i] == "path" &&
            value.items[i].kind == json_kind::string)
            paths.insert(std::filesystem::path(value.items[i].text).lexically_normal().generic_string());
        collect_paths(value.items[i], paths);
    }
}

// `serial`, when given, is set to the manifest's serial (0 when it names none).
bool named_paths(const std::filesystem::path& manifest, std::set<std::string>& paths,
                 std::uint64_t* serial = nullptr) {
    std::string body;
    json_value parsed;
    // Parsed as plain JSON and not into manifest_content, so that collect_paths() also sees
    // members that structure has no field for. Paths are added to the set without clearing it,
    // which lets one set gather several manifests; on failure nothing has been added.
    if (!read_whole_file(manifest, body) || !parse_json(body.data(), body.size(), parsed)) return false;
    collect_paths(parsed, paths);
    if (serial) {
        // The sign is tested before the cast, since converting a negative double to an unsigned
        // type is undefined.
        const json_value& number = parsed.member("serial");
        *serial = number.kind == json_kind::number && number.number > 0
                      ? static_cast<std::uint64_t>(number.number)
                      : 0;
    }
    return true;
}

}  // namespace

std::vector<std::uint64_t> history_serials(const std::filesystem::path& releases) {
    std::vector<std::uint64_t> serials;
    std::error_code error;
    // The error_code forms do not throw: when the folder is missing the loop does not run and the
    // list is empty.
    for (std::filesystem::directory_iterator it(releases / "manifests", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = path_utf8(it->path().filename());
        // Signatures end in ".json.sig" and fail this test.
        if (!name.ends_with(".json")) continue;
        const std::string digits = name.substr(0, name.size() - 5);
        // At most 16 digits keep the value below 10^16, well inside 64 bits, so std::stoull cannot
        // throw. "12.json" gives 12, while "latest.json" is passed over.
        if (digits.empty() || digits.size() > 16 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        serials.push_back(std::stoull(digits));
    }
    // Sorting the reversed range in ascending order leaves the vector descending: 3, 9, 7 becomes
    // 9, 7, 3.
    std::sort(serials.rbegin(), serials.rend());
    return serials;
}

namespace {

// Publishes a release the site has published before (a history entry, or the current manifest)
// again under a new serial and expiry.
std::vector<std::string> republish(const rollback_input& input, bool refresh) {
    const std::filesystem::path releases = releases_of(input.site_folder);
    // The input is judged before the lock is taken, so a wrong key, expiry or notes file does not
    // hold up another publication.
    if (std::string problem = play_folder_problem(input.site_folder); !problem.empty()) return {problem};
    p256_private_key key;
    std::string problem;
    if (!read_private_key_file(path_utf8(input.key), key, problem)) return {"the signing key " + problem};
    // 0 is the field's default and so stands for an expiry that was not given.
    if (input.expires_days == 0)
        return {"a signed release needs --expires: launchers with keys refuse one that never expires"};
    if (input.expires_days > most_expiry_days)
        return {"--expires is at most " + std::to_string(most_expiry_days) + " days"};
    std::string notes;
    if (!input.notes.empty()) {
        if (!read_whole_file(input.notes, notes))
            return {"cannot read the patch notes " + path_utf8(input.notes)};
        if (problem = notes_problem(notes); !problem.empty()) return {problem};
    }
    // Declared outside the branch so that it lives until the function returns: the manifest read
    // and the serial chosen below must still hold when the new manifest is written. A dry run
    // writes nothing and does not take it.
    site_lock lock;
    if (!input.dry_run)
        if (problem = lock.take(input.site_folder, refresh ? "refresh" : "rollback", input.lock_wait);
            !problem.empty())
            return {problem};
    std::vector<p256_public_key> keys = input.trusted;
    // With the signing key's own half in the list, a site that uses a single key needs nothing in
    // `trusted`.
    keys.push_back(key.public_key);

    // to_serial is read for a rollback only; a refresh starts from the manifest being served.
    const std::filesystem::path entry =
        refresh ? releases / "manifest.json" : history_manifest(releases, input.to_serial);
    std::string body;
    std::string signature;
    if (!read_whole_file(entry, body))
        return {refresh ? "the site serves no release to refresh (" + path_utf8(entry) + ")"
                        : "the site keeps no release of serial " + std::to_string(input.to_serial) + " (" +
                              path_utf8(entry) + ")"};
    // The += of a path appends without a separator: "7.json" becomes "7.json.sig". The result of
    // the read is not tested, as the verdict below judges whatever signature text there is.
    read_whole_file(std::filesystem::path(entry) += ".sig", signature);
    // A negative clock: an expired entry is still the release it was.
    const manifest_verdict verdict = check_signed_manifest(body, signature, keys, 0, -1);
    if (!verdict.accepted)
        return {path_utf8(entry) + " does not verify: " + verdict.refusal +
                (refresh ? " (give --trust=PUBLIC.pem when another key signed it)" : "")};
    manifest_content content;
    // Parsed only after the verdict, so the fields used from here on come from a manifest that one
    // of `keys` signed.
    if (!read_manifest_content(body, content, problem)) return {path_utf8(entry) + ": " + problem};
    std::vector<std::string> problems;
    check_files_present(releases, content, problems);
    if (!problems.empty()) return problems;
    // Saved before content.serial is replaced, for the dry run's line.
    const std::uint64_t from_serial = content.serial;
    // A refresh keeps the contents as they are. A rollback may name patches that were pruned since
    // and a launcher older than the one served now.
    if (!refresh) {
        drop_missing_patches(releases, content);
        content.launcher = current_launcher(releases);
    }

    // One reading of the clock serves both the choice of the serial and the expiry.
    const std::int64_t now = input.clock != 0 ? input.clock : seconds_now();
    // Chosen from the manifest served now and not from the entry, as the new serial has to be
    // above the one players already hold.
    const serial_choice serial = next_serial(releases / "manifest.json", keys, now);
    if (!serial.possible) return {serial.problem};
    if (!serial.warning.empty() && input.warn) input.warn(serial.warning);
    content.serial = serial.serial;
    // A day is 86400 seconds, so 30 days add 2,592,000 to the present time.
    content.expires = static_cast<std::uint64_t>(now) + input.expires_days * std::uint64_t{86400};
    // Placed after the checks and the choice of serial, so a dry run meets the same refusals up to
    // this point.
    if (input.dry_run) {
        if (input.report) {
            input.report("would publish release " + content.version + " (serial " +
                         std::to_string(from_serial) + ") as serial " + std::to_string(content.serial) +
                         ", expires " + utc_date(*content.expires) + ", signed with key " +
                         key_id(key.public_key) + (notes.empty() ? "" : ", with the patch notes given") +
                         "; nothing written (dry run)");
            const std::string rendered = render_manifest(content);
            input.report(manifest_patches_line(plan_manifest_patches(releases, rendered, content.serial),
                                               rendered.size()));
        }
        return {};
    }
    // The notes go first, so a failure to write them leaves the manifest unpublished.
    if (!notes.empty()) {
        const std::filesystem::path notes_path = input.site_folder / "play" / "api" / "patch_notes";
        if (!write_text_file(notes_path, notes, &problem))
            return {"cannot write " + path_utf8(notes_path) + ": " + problem};
    }
    if (problem = publish_manifest(releases, content, &key, input.report); !problem.empty()) return {problem};
    if (input.report) input.report(published_line(content, &key));
    return {};
}

}  // namespace

std::vector<std::string> roll_back(const rollback_input& input) {
    return republish(input, false);
}

// Does not read to_serial, and leaves the launcher entry and the patches as the served manifest
// has them.
std::vector<std::string> refresh_release(const rollback_input& input) {
    return republish(input, true);
}

std::vector<std::string> history_lines(const std::filesystem::path& site_folder) {
    const std::filesystem::path releases = releases_of(site_folder);
    // Compared whole with the entries below, so "(current)" marks the entry that holds exactly the
    // bytes being served and not just an equal serial.
    std::string current_body;
    read_whole_file(releases / "manifest.json", current_body);
    std::vector<std::string> lines;
    for (const std::uint64_t serial : history_serials(releases)) {
        const std::filesystem::path entry = history_manifest(releases, serial);
        std::string body;
        std::string signature;
        manifest_content content;
        std::string problem;
        // An unreadable entry still gets its line, so no serial that history_serials() found is
        // missing from the list.
        if (!read_whole_file(entry, body) || !read_manifest_content(body, content, problem)) {
            lines.push_back(std::to_string(serial) + "  (cannot be read)");
            continue;
        }
        read_whole_file(std::filesystem::path(entry) += ".sig", signature);
        signature_file parsed;
        // "unsigned" covers signature text that cannot be parsed as well as none. The key shown is
        // the one the signature file names; the signature itself is not checked for this list.
        const std::string signer = read_signature_file(signature, parsed)
                                       ? "key " + parsed.key_id.substr(0, 16)
                                       : std::string("unsigned");
        std::error_code error;
        // The modification time of the entry's file stands for the publication date.
        const auto written = std::filesystem::last_write_time(entry, error);
        // The file clock's epoch differs between platforms; its distance from now does not.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            (std::chrono::system_clock::now() +
             std::chrono::duration_cast<std::chrono::system_clock::duration>(
                 written - std::filesystem::file_time_type::clock::now()))
                .time_since_epoch());
        lines.push_back(std::to_string(serial) + "  version " + content.version + "  published " +
                        (error ? std::string("?") : utc_date(static_cast<std::uint64_t>(seconds.count()))) +
                        "  expires " + (content.expires ? utc_date(*content.expires) : std::string("never")) +
                        "  " + signer + (body == current_body ? "  (current)" : ""));
    }
    return lines;
}

std::vector<std::string> prune_site(const std::filesystem::path& site_folder, std::size_t keep,
                                    const std::function<void(const std::filesystem::path&)>& removed,
                                    const std::function<void(const std::string& warning)>& warn, bool dry_run,
                                    std::chrono::milliseconds lock_wait) {
    const std::filesystem::path releases = releases_of(site_folder);
    if (std::string problem = play_folder_problem(site_folder); !problem.empty()) return {problem};
    site_lock lock;
    if (!dry_run)
        if (std::string problem = lock.take(site_folder, "prune", lock_wait); !problem.empty())
            return {problem};
    std::set<std::string> named;
    std::uint64_t current = 0;
    // Without the current manifest nothing tells which files players still need, so the call ends
    // before a path is listed.
    if (!named_paths(releases / "manifest.json", named, &current))
        return {"cannot read " + path_utf8(releases / "manifest.json") + ": nothing removed"};
    const std::vector<std::uint64_t> serials = history_serials(releases);
    // With keep = 2, serials 9, 8, 7, 6 and a current serial of 7, this holds 9 and 8 and the next
    // step adds 7, which leaves 6 to go. A keep above the number of entries is cut to that number.
    std::set<std::uint64_t> kept(serials.begin(), serials.begin() + std::min(keep, serials.size()));
    // The launchers' second way to the current manifest's signature, and a rollback's way back to it.
    if (current > 0) kept.insert(current);
    for (const std::uint64_t serial : serials) {
        if (current > 0 && serial > current && warn)
            warn("history entry " + std::to_string(serial) + " is above the current manifest's serial " +
                 std::to_string(current) +
                 ": a publication that did not finish, or the release rolled back from");
        // Adds the paths of the entries that stay to those of the current manifest. One unreadable
        // entry ends the call, as the files it names would otherwise look unused.
        if (kept.count(serial) && !named_paths(history_manifest(releases, serial), named))
            return {"cannot read " + path_utf8(history_manifest(releases, serial)) + ": nothing removed"};
    }
    // The manifest patches lead to the current manifest: those from a kept entry stay.
    std::vector<std::string> sources;
    // The current serial is in the set whether or not its history entry exists, so an entry that
    // cannot be read is passed over.
    for (const std::uint64_t serial : kept) {
        std::string body;
        if (read_whole_file(history_manifest(releases, serial), body)) sources.push_back(sha256_hex(body));
    }

    std::vector<std::filesystem::path> doomed;
    for (const std::uint64_t serial : serials) {
        if (kept.count(serial)) continue;
        std::filesystem::path entry = history_manifest(releases, serial);
        doomed.push_back(entry);
        std::filesystem::path signature = entry;
        // The += changes `signature` itself, so the path tested is the path listed. An entry
        // without a signature adds only itself.
        if (std::error_code absent; std::filesystem::exists(signature += ".sig", absent))
            doomed.push_back(signature);
    }
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(releases, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error)) continue;
        const std::string relative = it->path().lexically_relative(releases).generic_string();
        // Settled elsewhere: history entries by the loop above, manifest patches by the call
        // below, while the served manifest and its signature stay.
        if (relative.starts_with("manifests/") || relative.starts_with("manifest.json") ||
            relative.starts_with(manifest_patch_path("")))
            continue;
        // A path named by one kept manifest stays, even when a removed entry names it too.
        if (!named.count(relative)) doomed.push_back(it->path());
    }
    // An error ends the iteration early, so it is looked for after the loop; a partial listing is
    // not acted on.
    if (error) return {"cannot list " + path_utf8(releases) + ": " + error.message() + "; nothing removed"};
    for (std::filesystem::path& path : manifest_patches_without_source(releases, sources))
        doomed.push_back(std::move(path));
    std::vector<std::string> problems;
    for (const std::filesystem::path& path : doomed) {
        // The order of the test matters: a dry run does not reach remove_file(). A file that
        // cannot be removed is reported and the loop goes on.
        if (dry_run || remove_file(path))
            removed(path);
        else
            problems.push_back("cannot remove " + path_utf8(path));
    }
    return problems;
}
