#include "release/release.h"

#include "common/files.h"
#include "common/json.h"
#include "release/build_listing.h"
#include "release/manifest_limits.h"
#include "release/manifest_signature.h"
#include "release/manifest_writer.h"
#include "release/names.h"
#include "release/serial_floor.h"
#include "release/site_serial.h"
#include "release/store.h"
#include "support/key_files.h"
#include "support/tool_args.h"

#include <optional>

namespace {

// The launcher posts the notes only when the body's very first byte is "[" (no white space, no
// byte-order mark), and the page expects a JSON array.
std::string notes_problem(const std::string& notes) {
    json_value parsed;
    if (notes.empty() || notes[0] != '[')
        return "the patch notes must begin with \"[\" (no white space or byte-order mark before it)";
    if (!parse_json(notes.data(), notes.size(), parsed) || parsed.kind != json_kind::array)
        return "the patch notes are not one JSON array";
    if (notes.size() > manifest_max_bytes)
        return "the patch notes are larger than the launcher reads (8,388,607 bytes)";
    return "";
}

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
    error = size_error ? "its size cannot be read" : check_pack_layout(table, size);
    if (!error.empty()) {
        problems.push_back("pictures.tpak: the launcher cannot update this pack sheet by sheet: " + error);
        return false;
    }
    return true;
}

std::uint64_t pack_end(const pack_table& table) {
    return table.sheets.empty() ? table.head : table.sheets.back().offset + table.sheets.back().size;
}

// Counts the bytes digested across the files of one publication for the caller's progress.
struct digest_progress {
    std::function<void(std::uint64_t, std::uint64_t)> report;
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    void add(std::uint64_t bytes) {
        done += bytes;
        if (report) report(done, total);
    }
};

bool store(const std::filesystem::path& from, const std::filesystem::path& files_folder,
           const pack_table* table, stored_file& stored, std::vector<std::string>& problems,
           digest_progress& progress) {
    std::string error;
    if (!store_file(from, files_folder, table, stored, error,
                    [&progress](std::uint64_t bytes) { progress.add(bytes); })) {
        problems.push_back(error);
        return false;
    }
    if (stored.size >= exact_number_limit) {
        problems.push_back(path_utf8(from) + ": too large for the manifest's numbers");
        return false;
    }
    return true;
}

// Everything that can be judged before a byte is written.
struct checked_input {
    build_listing listing;
    pack_table table;
    std::string notes;
    std::optional<p256_private_key> key;
};

// A launcher built with a serial floor above this release's serial would refuse the very manifest
// that brings it, and every release until the serials pass its floor.
std::string launcher_floor_problem(const std::filesystem::path& launcher, std::uint64_t serial) {
    std::string bytes;
    if (launcher.empty() || !read_whole_file(launcher, bytes)) return {};
    const std::optional<std::uint64_t> floor = serial_floor_in(bytes);
    if (!floor || *floor <= serial) return {};
    return "the launcher was built with the serial floor " + std::to_string(*floor) +
           ", above this release's serial " + std::to_string(serial) +
           ": it would refuse this release; build it with TORVALE_SERIAL_FLOOR at most " +
           std::to_string(serial);
}

std::uint64_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::uint64_t bytes_to_digest(const release_input& input, const checked_input& checked) {
    std::uint64_t total = 0;
    for (const build_file& file : checked.listing.files) total += size_of(file.path);
    if (!checked.listing.pictures.empty()) total += size_of(checked.listing.pictures);
    if (!input.launcher.empty()) total += size_of(input.launcher);
    return total;
}

bool check_input(const release_input& input, checked_input& checked, std::vector<std::string>& problems) {
    if (!is_valid_utf8(input.version)) problems.push_back("the version text is not valid UTF-8");
    checked.listing = list_build(input.build_folder, problems);
    for (const build_file& file : checked.listing.files)
        if (!unique_file(open_file(file.path, "rb"))) problems.push_back(file.name + ": cannot be read");
    if (!checked.listing.pictures.empty())
        read_checked_table(checked.listing.pictures, checked.table, problems);
    if (!input.notes.empty()) {
        if (!read_whole_file(input.notes, checked.notes))
            problems.push_back("cannot read the patch notes " + path_utf8(input.notes));
        else if (const std::string problem = notes_problem(checked.notes); !problem.empty())
            problems.push_back(problem);
    }
    if (!input.launcher.empty() && !std::filesystem::is_regular_file(input.launcher))
        problems.push_back("cannot read the launcher " + path_utf8(input.launcher));
    if (!input.key.empty()) {
        std::string problem;
        if (!read_private_key_file(path_utf8(input.key), checked.key.emplace(), problem))
            problems.push_back("the signing key " + problem);
    }
    if (input.expires_days >= 100000) problems.push_back("--expires is more than 99999 days");
    // Launchers with keys refuse a manifest that never expires: it could be replayed for ever.
    if (!input.key.empty() && input.expires_days == 0)
        problems.push_back(
            "a signed release needs --expires: launchers with keys refuse one that never expires");
    return problems.empty();
}

}  // namespace

std::vector<std::string> publish_release(const release_input& input) {
    std::vector<std::string> problems;
    checked_input checked;
    if (!check_input(input, checked, problems)) return problems;

    const std::filesystem::path releases = input.site_folder / "play" / "releases";
    const std::filesystem::path files_folder = releases / "files";
    const std::int64_t now = input.clock != 0 ? input.clock : seconds_now();
    manifest_content manifest;
    manifest.version = input.version;
    // Unsigned, nothing on the site can be proven, so its serial is taken as it stands.
    std::vector<p256_public_key> trusted;
    if (checked.key) {
        trusted = input.trusted;
        trusted.push_back(checked.key->public_key);
    }
    const serial_choice serial = next_serial(releases / "manifest.json", trusted, now);
    if (!serial.possible) return {serial.problem};
    if (!serial.warning.empty() && input.warn) input.warn(serial.warning);
    manifest.serial = serial.serial;
    if (const std::string problem = launcher_floor_problem(input.launcher, serial.serial); !problem.empty())
        return {problem};
    if (input.expires_days > 0)
        manifest.expires = static_cast<std::uint64_t>(now) + input.expires_days * std::uint64_t{86400};
    digest_progress progress{input.progress, 0, bytes_to_digest(input, checked)};
    for (const build_file& file : checked.listing.files) {
        stored_file stored;
        if (store(file.path, files_folder, nullptr, stored, problems, progress))
            manifest.files.push_back({file.name, stored.sha256, stored.size});
    }
    if (!checked.listing.pictures.empty()) {
        stored_file stored;
        if (store(checked.listing.pictures, files_folder, &checked.table, stored, problems, progress)) {
            if (stored.sheet_digests.size() != checked.table.sheets.size() ||
                stored.size != pack_end(checked.table))
                problems.push_back("pictures.tpak changed while it was being published");
            else
                manifest.pictures = manifest_pictures{stored.sha256, checked.table, stored.sheet_digests};
        }
    }
    if (!input.launcher.empty()) {
        stored_file stored;
        if (store(input.launcher, files_folder, nullptr, stored, problems, progress))
            manifest.launcher = manifest_launcher{stored.sha256, stored.size};
    }
    if (!problems.empty()) return problems;  // the stored files are harmless: no manifest names them yet

    const std::string text = render_manifest(manifest);
    if (text.size() > manifest_max_bytes) {
        problems.push_back("the manifest would be " + std::to_string(text.size()) +
                           " bytes; the launcher reads at most 8,388,607 (too many sheets in the pack)");
        return problems;
    }
    std::string signature;
    if (checked.key) {
        signature = sign_manifest(text, *checked.key);
        if (signature.empty()) {
            problems.push_back("the manifest could not be signed with " + path_utf8(input.key));
            return problems;
        }
    }
    const std::filesystem::path notes_path = input.site_folder / "play" / "api" / "patch_notes";
    if (!input.notes.empty() || !std::filesystem::exists(notes_path)) {
        if (!write_text_file(notes_path, input.notes.empty() ? std::string("[]") : checked.notes))
            problems.push_back("cannot write " + path_utf8(notes_path));
    }
    // Last, so the site names the new release only once everything it names is in place. The
    // signature goes just before the manifest; a launcher that reads the two in between refuses
    // the pair for that one run. An unsigned release takes away a signature of an older one.
    const std::filesystem::path signature_path = releases / "manifest.json.sig";
    if (problems.empty() && checked.key && !write_text_file(signature_path, signature))
        problems.push_back("cannot write " + path_utf8(signature_path));
    if (problems.empty() && !write_text_file(releases / "manifest.json", text))
        problems.push_back("cannot write " + path_utf8(releases / "manifest.json"));
    if (problems.empty() && !checked.key) {
        std::error_code ignored;
        std::filesystem::remove(signature_path, ignored);
    }
    return problems;
}
