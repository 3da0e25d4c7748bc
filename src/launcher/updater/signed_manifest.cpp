#include "launcher/updater/signed_manifest.h"

#include "common/files.h"
#include "common/http.h"
#include "common/manifest_signature.h"
#include "launcher/updater/manifest.h"

#include <charconv>

namespace {

void record_serial(const std::filesystem::path& game_folder, std::uint64_t serial) {
    if (serial <= accepted_serial(game_folder)) return;
    std::filesystem::path fresh = game_folder / serial_file_name;
    fresh += ".new";
    const std::string text = std::to_string(serial);
    {
        const unique_file out(create_fresh_file(fresh));
        if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
            !flush_to_disk(out.get()))
            return;
    }
    // Failing here only weakens the replay check of later runs; this run's manifest is good.
    replace_file(fresh, game_folder / serial_file_name);
}

}  // namespace

std::uint64_t accepted_serial(const std::filesystem::path& game_folder) {
    const unique_file in(open_file(game_folder / serial_file_name, "rb"));
    if (!in) return 0;
    char text[32];
    const std::size_t size = std::fread(text, 1, sizeof text, in.get());
    std::uint64_t serial = 0;
    const auto [end, error] = std::from_chars(text, text + size, serial);
    return error == std::errc() && end == text + size ? serial : 0;
}

bool fetch_trusted_manifest(const std::string& site_base_url, const release_keys& keys,
                            const std::filesystem::path& game_folder, json_value& manifest,
                            std::string& refusal) {
    refusal.clear();
    if (!keys) return fetch_manifest(site_base_url, manifest);
    const std::string body = fetch_text(site_base_url + "releases/manifest.json");
    if (body.empty()) return false;
    const manifest_verdict verdict =
        check_signed_manifest(body, fetch_text(site_base_url + "releases/manifest.json.sig"), *keys,
                              accepted_serial(game_folder), seconds_now());
    if (!verdict.accepted) {
        refusal = verdict.refusal;
        return false;
    }
    if (!parse_manifest(body, manifest)) {
        refusal = "the signed manifest names no Windows release";
        return false;
    }
    record_serial(game_folder, verdict.serial);
    return true;
}

std::string no_manifest_reason(const std::string& refusal) {
    if (!refusal.empty()) return "refused: " + refusal;
    const std::string why = last_fetch_failure();
    return why.empty() ? "not a manifest the launcher can read" : why;
}
