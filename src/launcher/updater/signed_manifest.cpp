#include "launcher/updater/signed_manifest.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "launcher/updater/kept_text.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/manifest_from_patch.h"
#include "launcher/updater/web_page.h"
#include "release/launcher_names.h"
#include "release/manifest_limits.h"
#include "release/manifest_signature.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// What a body that came but could not be read is called; a failed fetch has noted its own reason.
constexpr char not_a_manifest[] = "not a manifest the launcher can read";

// A refusal replaces whatever the fetches before it noted: the signature's fetch failing is
// itself a reason the rule gives ("no signature").
manifest_fetch refuse(const std::string& why, refusal_kind kind = refusal_kind::signature) {
    clear_failure();
    note_failure("refused: " + why);
    return {manifest_fetch::refused, kind};
}

void record_serial(const std::filesystem::path& game_folder, std::uint64_t serial) {
    // An unreadable record is replaced: the serial just accepted is at least the floor it stood for.
    if (const std::optional<std::uint64_t> kept = accepted_serial(game_folder); kept && serial <= *kept)
        return;
    const std::filesystem::path fresh = temporary_of(game_folder / serial_record_name);
    const std::string text = std::to_string(serial);
    {
        const unique_file out(create_fresh_file(fresh));
        if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
            !flush_to_disk(out.get()))
            return;
    }
    // Failing here only weakens the replay check of later runs; this run's manifest is good.
    replace_file(fresh, game_folder / serial_record_name);
}

// The text at `address`, asked again while the failure is transient: fetched, or the copy kept
// under `kept_name` when the server says it is unchanged. Its body is "" on failure.
site_text fetch_retried(const std::string& address, const std::filesystem::path& game_folder,
                        std::string_view kept_name, retry_rule& retry, std::string_view what,
                        std::uint64_t most_bytes = manifest_max_bytes) {
    site_text text;
    retry.run(what, [&] {
        text = fetch_site_text(address, game_folder, kept_name, most_bytes);
        return !text.body.empty();
    });
    if (text.reused)
        log_line("update: " + std::string(what) + " is unchanged; the copy kept is checked again");
    return text;
}

// Whether the signature's fetch failed for a cause of the server's or the network's, rather than
// the site publishing none (a 404, or an empty body).
bool signature_not_sent(const std::string_view signature) {
    return signature.empty() && !last_failure().empty() && last_failure_transient();
}

// A cache in front of the site (a CDN's edge) keeps the manifest and its signature as two entries,
// each fetched again when its own lifetime ends: for up to that lifetime one can be a release
// behind the other. The history's signature, stored under the manifest's own serial before the
// manifest is published and never changed, belongs to whichever manifest came. Empty when the
// manifest names no serial or the site keeps no history.
site_text history_signature(const std::string& site_base_url, const std::filesystem::path& game_folder,
                            const std::string& body, retry_rule& retry) {
    json_value manifest;
    std::uint64_t serial = 0;
    if (!parse_json(body.data(), body.size(), manifest) ||
        manifest_number(manifest, "serial", serial) != number_state::whole)
        return {};
    return fetch_retried(site_base_url + "releases/" + history_signature_path(serial), game_folder,
                         kept_history_signature_name, retry, "the history's signature",
                         signature_file_max_bytes);
}

// The verdict on the pair, and the history's signature when it was asked for.
struct pair_verdict {
    manifest_verdict verdict;
    site_text history;
};

pair_verdict check_pair(const std::string& site_base_url, const std::filesystem::path& game_folder,
                        const std::string& body, const std::string& signature,
                        const std::vector<p256_public_key>& keys, std::uint64_t lowest_serial,
                        retry_rule& retry) {
    const std::int64_t now = seconds_now();
    pair_verdict checked{check_signed_manifest(body, signature, keys, lowest_serial, now), {}};
    if (checked.verdict.accepted || checked.verdict.kind != refusal_kind::signature) return checked;
    checked.history = history_signature(site_base_url, game_folder, body, retry);
    if (checked.history.body.empty()) return checked;
    // Once the signature holds, what the rule says of the serial or the expiry is the real reason.
    const manifest_verdict again =
        check_signed_manifest(body, checked.history.body, keys, lowest_serial, now);
    if (again.accepted || again.kind != refusal_kind::signature) checked.verdict = again;
    return checked;
}

// The kept manifest as the site's, asked for nothing more.
site_text kept_manifest(const std::filesystem::path& game_folder) {
    std::optional<kept_text> kept = read_kept(game_folder, kept_manifest_name);
    if (!kept) return {};
    site_text text;
    text.body = std::move(kept->body);
    text.reused = true;
    return text;
}

// With keys the signature is asked first, since it names the manifest it signs. Unchanged (304),
// the kept manifest is the one it signs: nothing more is asked. Changed, the kept manifest may still
// be it (a server without validators); else the new manifest's bytes come from a patch of the kept
// one, taken only when the signature proves them. An empty body: the whole manifest is fetched.
site_text manifest_by_signature(const std::string& site_base_url, const std::filesystem::path& game_folder,
                                const site_text& signature, const std::vector<p256_public_key>& keys,
                                std::uint64_t lowest_serial, retry_rule& retry) {
    if (signature.body.empty()) return {};
    site_text kept = kept_manifest(game_folder);
    if (signature.reused || kept.body.empty()) {
        if (!kept.body.empty()) log_line("update: the signature is unchanged, and so the kept manifest");
        return kept;
    }
    const std::int64_t now = seconds_now();
    if (check_signed_manifest(kept.body, signature.body, keys, lowest_serial, now).accepted) return kept;
    site_text patched = manifest_from_patch(site_base_url, game_folder, retry);
    if (patched.body.empty()) return {};
    const manifest_verdict verdict =
        check_signed_manifest(patched.body, signature.body, keys, lowest_serial, now);
    if (verdict.accepted) return patched;
    log_line("update: the manifest the patch made is refused (" + verdict.refusal +
             "); the whole manifest is fetched");
    return {};
}

}  // namespace

std::optional<std::uint64_t> accepted_serial(const std::filesystem::path& game_folder) {
    const unique_file in(open_file(game_folder / serial_record_name, "rb"));
    if (!in) return std::nullopt;
    char text[64];
    const std::size_t size = std::fread(text, 1, sizeof text, in.get());
    // A record someone opened in an editor may have gained a line end or blanks.
    const std::string_view blanks = " \t\r\n";
    std::string_view number(text, size);
    number.remove_prefix(std::min(number.size(), number.find_first_not_of(blanks)));
    number.remove_suffix(number.size() - (number.find_last_not_of(blanks) + 1));
    std::uint64_t serial = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), serial);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return serial;
}

std::uint64_t lowest_acceptable_serial(const std::filesystem::path& game_folder, std::uint64_t floor) {
    return std::max(floor, accepted_serial(game_folder).value_or(floor));
}

manifest_fetch fetch_trusted_manifest(const std::string& site_base_url, const release_keys& keys,
                                      const std::filesystem::path& game_folder, std::uint64_t serial_floor,
                                      json_value& manifest, retry_rule& retry) {
    const std::uint64_t lowest_serial = lowest_acceptable_serial(game_folder, serial_floor);
    site_text signature;
    site_text body;
    if (keys) {
        signature =
            fetch_retried(site_base_url + "releases/manifest.json.sig", game_folder, kept_signature_name,
                          retry, "the manifest's signature", signature_file_max_bytes);
        if (signature_not_sent(signature.body)) {
            log_line("update: the manifest's signature could not be fetched: " + last_failure());
            return {manifest_fetch::none};
        }
        if (is_web_page(signature.body, signature.content_type)) {
            note_failure("a web page came instead of the manifest's signature");
            return {manifest_fetch::web_page};
        }
        body = manifest_by_signature(site_base_url, game_folder, signature, *keys, lowest_serial, retry);
    }
    if (body.body.empty())
        body = fetch_retried(site_base_url + "releases/manifest.json", game_folder, kept_manifest_name, retry,
                             "the manifest");
    if (is_web_page(body.body, body.content_type)) {
        note_failure("a web page came instead of the manifest");
        return {manifest_fetch::web_page};
    }
    if (!keys) {
        if (!parse_manifest(body.body, manifest)) {
            note_failure(not_a_manifest);
            return {manifest_fetch::none};
        }
        if (const std::string why = tree_refusal(manifest); !why.empty()) return refuse(why);
        keep_site_text(game_folder, kept_manifest_name, body);
        return {manifest_fetch::taken};
    }
    if (body.body.empty()) {
        note_failure(not_a_manifest);
        return {manifest_fetch::none};
    }
    const pair_verdict checked =
        check_pair(site_base_url, game_folder, body.body, signature.body, *keys, lowest_serial, retry);
    if (!checked.verdict.accepted) return refuse(checked.verdict.refusal, checked.verdict.kind);
    if (!parse_manifest(body.body, manifest)) return refuse("the signed manifest names no Windows release");
    if (const std::string why = tree_refusal(manifest); !why.empty()) return refuse(why);
    record_serial(game_folder, checked.verdict.serial);
    // Only what passed every rule is kept to be asked about again.
    keep_site_text(game_folder, kept_manifest_name, body);
    keep_site_text(game_folder, kept_signature_name, signature);
    keep_site_text(game_folder, kept_history_signature_name, checked.history);
    return {manifest_fetch::taken};
}
