/*
 * Judges a site folder before a tool changes it. read_site_release goes from presence to signature
 * to content and returns at the first step that fails, so verified stays false and refusal says
 * why, except that an absent manifest gives no refusal. play_folder_problem looks only at the path
 * and the folders above it.
 */
#include "release/site_release.h"

#include "common/files.h"
#include "release/manifest_reader.h"
#include "release/manifest_signature.h"
#include "support/tool_args.h"

#include <ctime>

site_release read_site_release(const std::filesystem::path& releases,
                               const std::vector<p256_public_key>& keys) {
    site_release site;
    std::string body;
    const std::filesystem::path manifest = releases / "manifest.json";
    std::error_code error;
    site.present = std::filesystem::exists(manifest, error);
    if (!site.present) return site;
    if (!read_whole_file(manifest, body)) {
        site.refusal = "it cannot be read";
        return site;
    }
    std::string signature;
    std::filesystem::path signature_path = manifest;
    read_whole_file(signature_path += ".sig", signature);
    // Taken from the signature file before any check, so signer is set even when the manifest is
    // then refused.
    if (signature_file parsed; read_signature_file(signature, parsed)) site.signer = parsed.key_id;
    if (!keys.empty()) {
        // A negative clock: an expired manifest is still the release players hold.
        const manifest_verdict verdict = check_signed_manifest(body, signature, keys, 0, -1);
        if (!verdict.accepted) {
            site.refusal = verdict.refusal;
            return site;
        }
    }
    site.verified = read_manifest_content(body, site.content, site.refusal);
    return site;
}

std::string play_folder_problem(const std::filesystem::path& site) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(site, error).lexically_normal();
    if (error) return "";
    // A trailing separator leaves an empty file name: "/srv/site/play/" becomes "/srv/site/play",
    // so the comparison below sees "play".
    if (!folder.has_filename()) folder = folder.parent_path();
    // Climbs to the root. For "/srv/site/play/releases" the first step does not match, the second
    // finds "play" with a "releases" folder in it, and the message names "/srv/site". A folder
    // merely called "play" passes.
    for (std::filesystem::path at = folder; at.has_relative_path(); at = at.parent_path()) {
        if (at.filename() != "play" || !std::filesystem::is_directory(at / "releases", error)) continue;
        const std::filesystem::path right = at.parent_path();
        return "the site folder " + path_utf8(site) +
               (at == folder ? " is the play folder of the site "
                             : " lies inside the play folder of the site ") +
               path_utf8(right) + ": give --site=" + path_utf8(right);
    }
    return "";
}

std::string utc_date(std::uint64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime gives null for a time it cannot represent; parts then stays zeroed.
    if (const std::tm* utc = std::gmtime(&time)) parts = *utc;
    char text[32] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}
