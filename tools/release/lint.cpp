/*
 * Examines the text of a manifest as a launcher would meet it and says in sentences what would go
 * wrong. lint_manifest() returns early when the text is too large, is not JSON or has no usable
 * "windows" member; past that point one linter object gathers the findings on files, pictures and
 * launcher in turn. The checks are told the place of a value, such as windows.files[3].size, so
 * that a finding can be traced. lint_signature() stands apart and judges the signature with the
 * keys given. An empty result means that nothing was found.
 */
#include "release/lint.h"

#include "common/json.h"
#include "release/game_path_rules.h"
#include "release/json_text.h"
#include "release/launcher_names.h"
#include "release/manifest_limits.h"
#include "release/manifest_signature.h"
#include "release/names.h"

#include <cmath>
#include <map>

namespace {

// Collects findings and does not stop at the first: the checks return nothing, so their callers
// simply go on. What a launcher does without a value differs by place, which is why the callers
// supply the `missing_means` texts.
class linter {
public:
    std::vector<std::string> findings;

    void note(const std::string& where, const std::string& what) { findings.push_back(where + ": " + what); }

    // Tells three cases apart: no digest, a digest that is wrong only in its letter case, and text
    // that is no digest at all.
    void digest(const json_value& owner, const std::string& where, const char* missing_means) {
        const json_value& value = owner.member("sha256");
        if (value.kind != json_kind::string || value.text.empty()) {
            note(where + ".sha256", std::string("missing or empty: ") + missing_means);
        } else if (!is_digest_text(value.text)) {
            // Found by trying again in lower case: 64 hexadecimal characters with an A among them
            // pass the second test, while a text of 63 fails it whatever its case.
            std::string lowered = value.text;
            for (char& c : lowered)
                if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
            note(where + ".sha256",
                 is_digest_text(lowered)
                     ? "written in upper case: it never equals a digest the launcher computes"
                     : "not a digest of 64 lower-case hexadecimal characters: it never matches");
        }
    }

    void path(const json_value& owner, const std::string& where) {
        // Asks only whether there is any text; the form of the path is not judged here.
        const json_value& value = owner.member("path");
        if (value.kind != json_kind::string || value.text.empty())
            note(where + ".path", "missing or empty: the launcher fetches \"releases/\" itself and fails");
    }

    // A byte count: JSON numbers become whole unsigned 64-bit counts by dropping the fraction.
    void count(const json_value& value, const std::string& where, const char* missing_means) {
        // 1024 passes; 1024.5 differs from its floor and -1 is below 0, so both are reported. From
        // 2^53 on a double no longer holds every whole number exactly.
        if (value.kind != json_kind::number) {
            note(where, std::string("not a number: ") + missing_means);
        } else if (value.number < 0 || value.number != std::floor(value.number) ||
                   value.number >= static_cast<double>(exact_number_limit)) {
            note(where, "not a whole byte count below 2^53: the launcher reads another number");
        }
    }

    // `seen` maps a folded name to the place of its first entry and is filled for flat releases
    // only; files() goes through it once the entries are in. With `tree` set the name is left to
    // tree_names(), while digest, path, size, chunks and patches are checked the same way.
    void file_entry(const json_value& entry, const std::string& where,
                    std::map<std::string, std::string>& seen, bool tree) {
        if (entry.kind != json_kind::object) {
            note(where, tree ? "not an object: the launcher refuses the manifest"
                             : "not an object: the launcher skips it");
            return;
        }
        const json_value& name = entry.member("name");
        if (tree) {
            // The names of a tree are judged together, by the launcher's own rules.
        } else if (name.kind != json_kind::string || name.text.empty()) {
            note(where + ".name", "missing or empty: the launcher skips the entry");
        } else if (const std::string reason = unsafe_name_reason(name.text); !reason.empty()) {
            note(where + ".name", json_quote(name.text) + " is unsafe: " + reason);
        } else {
            // Folded so that names Windows takes for one file compare equal. An unsafe name does
            // not get this far and stays out of `seen`.
            const std::string folded = folded_name(name.text);
            // The first entry keeps its place in the map, so a third entry of the same name is
            // also reported against the first.
            if (seen.count(folded))
                note(where + ".name",
                     json_quote(name.text) + " is the same file on Windows as " + seen[folded]);
            else
                seen[folded] = where;
            // Separate from the test for duplicates, so one entry can earn both findings.
            if (folded == "pictures.sha256" || folded == "pictures.tpak" || folded == "torvale.lock" ||
                folded == "manifest.serial")
                note(where + ".name", json_quote(name.text) + " is a name the launcher uses itself");
        }
        digest(entry, where, "counts as current while missing, and can never be fetched once it exists");
        path(entry, where);
        count(entry.member("size"), where + ".size", "progress counts the file as 0 bytes");
        chunks(entry.member("chunks"), where + ".chunks");
        patches(entry.member("patches"), where + ".patches");
    }

    // Launchers that know patches pass over a malformed one; those that do not ignore the member.
    void patches(const json_value& list, const std::string& where) {
        // Null passes in silence, as patches are optional.
        if (list.kind == json_kind::null) return;
        if (list.kind != json_kind::array) {
            note(where, "not an array: no patch is taken");
            return;
        }
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const json_value& patch = list.items[i];
            // Gives places such as windows.files[3].patches[0].
            const std::string at = where + "[" + std::to_string(i) + "]";
            if (patch.kind != json_kind::object) {
                note(at, "not an object: the patch is passed over");
                continue;
            }
            // A patch has two digests. digest() reads the one under "sha256", so the one it starts
            // from is tested here.
            const json_value& from = patch.member("from");
            if (from.kind != json_kind::string || !is_digest_text(from.text))
                note(at + ".from", "not a lower-case digest: the patch is never taken");
            digest(patch, at, "the patch is never taken");
            path(patch, at);
            count(patch.member("size"), at + ".size", "the patch is never taken");
        }
    }

    // Launchers that know chunk indexes fetch such a file whole; those that do not ignore it.
    void chunks(const json_value& index, const std::string& where) {
        // Null means that the file has no index, which is allowed.
        if (index.kind == json_kind::null) return;
        if (index.kind != json_kind::object) {
            note(where, "not an object: the file is fetched whole");
            return;
        }
        digest(index, where, "the index is never taken and the file is fetched whole");
        path(index, where);
        count(index.member("size"), where + ".size",
              "the index is never taken and the file is fetched whole");
    }

    // A tree is refused whole by the launcher when one name breaks a rule: each such name is told
    // with the rule's sentence, as torvale-release tells it.
    void tree_names(const json_value& list) {
        std::vector<std::string> names;
        // The rules hand back a name and not an index, so this leads back to the entry. emplace()
        // keeps the first place: a name at 2 and again at 5 is reported at 2.
        std::map<std::string, std::size_t> where;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const json_value& value = list.items[i].member("name");
            // A name that is not a string is judged as an empty one and so is not left out.
            const std::string name = value.kind == json_kind::string ? value.text : std::string();
            // The sentinel's name is exempt from the path rules.
            if (name == folders_sentinel_name) continue;
            where.emplace(name, i);
            names.push_back(name);
        }
        game_paths_rules_broken(names, [&](const std::string& name, const std::string& rule) {
            note("windows.files[" + std::to_string(where[name]) + "].name",
                 json_quote(name) + ": " + rule + "; the launcher refuses the manifest");
        });
    }

    void files(const json_value& windows) {
        const json_value& list = windows.member("files");
        // One member of "windows" decides which set of name rules holds for the whole list.
        const bool tree = windows.member(folders_member).truthy();
        std::map<std::string, std::string> seen;
        for (std::size_t i = 0; i < list.items.size(); ++i)
            file_entry(list.items[i], "windows.files[" + std::to_string(i) + "]", seen, tree);
        // `seen` stayed empty for a tree, so the clash checks below would have nothing to compare.
        if (tree) {
            tree_names(list);
            return;
        }
        // Clashes are sought after the loop above, as a name may clash with one that comes later
        // in the list.
        for (const auto& [folded, where] : seen)
            if (const std::string clash = top_name_clash(folded); !clash.empty())
                note(where + ".name", clash);
        for (const auto& [folded, where] : seen) {
            // "game.exe.new" without its last four characters is "game.exe"; when that is in the
            // map too, it is a finding. The lookup has succeeded by then, so operator[] inserts
            // nothing into the map being walked. Scratch names are asked about only when this test
            // fails, so the loop gives a name one finding at most.
            if (folded.ends_with(".new") && seen.count(folded.substr(0, folded.size() - 4)))
                note(where + ".name", "the launcher downloads " + seen[folded.substr(0, folded.size() - 4)] +
                                          " under this name before moving it into place");
            else if (const std::string clash = scratch_name_clash(
                         folded,
                         [&seen](std::string_view name) { return seen.count(std::string(name)) != 0; });
                     !clash.empty())
                note(where + ".name", clash);
        }
    }

    void sheets(const json_value& pictures, double head) {
        const json_value& list = pictures.member("sheets");
        // Head and sheets have to form one unbroken run of bytes; this is where the next sheet
        // must begin.
        double end = head;
        bool layout_known = true;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const json_value& sheet = list.items[i];
            const std::string where = "windows.pictures.sheets[" + std::to_string(i) + "]";
            if (sheet.kind != json_kind::array || sheet.items.size() < 3) {
                note(where, "fewer than three values: every sheet-by-sheet update fails and the whole pack "
                            "is fetched");
                // The end of a malformed sheet is unknown, so offsets are not compared for the
                // rest of the list. The other checks go on.
                layout_known = false;
                continue;
            }
            count(sheet.items[0], where + "[0]", "the offset counts as 0");
            count(sheet.items[1], where + "[1]", "the size counts as 0");
            const json_value& sheet_digest = sheet.items[2];
            if (sheet_digest.kind != json_kind::string || !is_digest_text(sheet_digest.text))
                note(where + "[2]",
                     "not a lower-case digest: the sheet is never found on disk and always fetched");
            // A value of another kind becomes 0, the same reading that the findings above
            // announce.
            const double offset = sheet.items[0].kind == json_kind::number ? sheet.items[0].number : 0;
            const double size = sheet.items[1].kind == json_kind::number ? sheet.items[1].number : 0;
            if (size <= 0)
                note(where + "[1]", "an empty sheet cannot be fetched by range: the whole pack is fetched");
            // With a head of 100, a first sheet at 100 of 40 bytes and a second at 150, the second
            // is reported, as 140 was due. Without a head there is no start to compare with.
            if (layout_known && head > 0 && offset != end)
                note(where + "[0]",
                     "does not begin where the " + std::string(i == 0 ? "head" : "sheet before it") +
                         " ends: the rebuilt pack never matches and the whole pack is fetched");
            // Taken from the sheet's own offset, so one gap gives one finding and is not repeated
            // down the list.
            end = offset + size;
        }
    }

    void pictures(const json_value& windows) {
        const json_value& pack = windows.member("pictures");
        if (pack.kind == json_kind::null) return;
        if (pack.kind != json_kind::object) {
            note("windows.pictures", "not an object: the launcher ignores it");
            return;
        }
        digest(pack, "windows.pictures", "the pictures pack is not managed at all");
        path(pack, "windows.pictures");
        const json_value& head = pack.member("head");
        // Past this test the head is known to be a number, so count() has no use for the empty
        // text handed to it.
        if (head.kind != json_kind::number || head.number < 1)
            note("windows.pictures.head", "missing or 0: the whole pack is fetched every time it changes");
        else
            count(head, "windows.pictures.head", "");
        // A head of 0 switches off the comparison of offsets in sheets().
        sheets(pack, head.kind == json_kind::number ? head.number : 0);
    }

    void launcher(const json_value& windows) {
        const json_value& entry = windows.member("launcher");
        // A release may leave the launcher out, so null is no finding.
        if (entry.kind == json_kind::null) return;
        if (entry.kind != json_kind::object) {
            note("windows.launcher", "not an object: the launcher never updates itself");
            return;
        }
        digest(entry, "windows.launcher", "the launcher never updates itself");
        path(entry, "windows.launcher");
        count(entry.member("size"), "windows.launcher.size",
              "the manifest does not bound the download of the new launcher");
    }
};

}  // namespace

std::vector<std::string> lint_manifest(std::string_view body) {
    linter lint;
    // Tested before parsing, so an oversized text is not parsed at all.
    if (body.size() > manifest_max_bytes) {
        lint.note("manifest", "larger than 8,388,607 bytes: the launcher refuses it");
        return lint.findings;
    }
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest)) {
        lint.note("manifest", "not one JSON value: the launcher refuses it");
        return lint.findings;
    }
    const json_value& windows = manifest.member("windows");
    if (!windows.truthy()) {
        lint.note("windows", "missing, null, false, 0 or empty: the launcher refuses the manifest");
        return lint.findings;
    }
    // Noted without returning, as version, serial and expiry belong to the outer object and can
    // still be judged.
    if (windows.kind != json_kind::object) lint.note("windows", "not an object: the release holds nothing");
    const json_value& version = manifest.member("version");
    // A string in "build" is enough when "version" is none, so this finding needs both to fail.
    if (version.kind != json_kind::string && manifest.member("build").kind != json_kind::string)
        lint.note("version", "neither \"version\" nor \"build\" is a string: the page shows no version");
    else if (version.kind == json_kind::string && !is_valid_utf8(version.text))
        lint.note("version", "not valid UTF-8: the page shows replacement characters");
    // Only the state counts; the number read is not used, so both calls can share the variable.
    std::uint64_t number = 0;
    if (manifest_number(manifest, "serial", number) == number_state::malformed)
        lint.note("serial",
                  "not a whole number below 2^53: launchers that require signatures refuse the manifest");
    if (manifest_number(manifest, "expires", number) == number_state::malformed)
        lint.note("expires",
                  "not a whole number of seconds: launchers that require signatures refuse the manifest");
    lint.files(windows);
    lint.pictures(windows);
    lint.launcher(windows);
    return lint.findings;
}

std::vector<std::string> lint_signature(std::string_view body, std::string_view signature_text,
                                        const std::vector<p256_public_key>& keys, std::int64_t now) {
    // There is one verdict with one reason, so the result holds a single finding or none. `now` is
    // passed on so that the manifest is judged at the caller's time.
    const manifest_verdict verdict = check_signed_manifest(body, signature_text, keys, 0, now);
    if (verdict.accepted) return {};
    return {"signature: " + verdict.refusal + ": launchers built with these keys refuse the release"};
}
