/*
 * Chooses the serial of the next publication from what the current manifest proves and from the
 * clock. proven_serial returns 0 both when no manifest can be read and when one proves nothing,
 * and only the second case sets a warning; next_serial goes on from 0 either way.
 */
#include "release/site_serial.h"

#include "common/files.h"
#include "common/json.h"
#include "release/manifest_limits.h"
#include "release/manifest_signature.h"
#include "support/tool_args.h"

#include <algorithm>

namespace {

// The serial the site's manifest proves, or 0 with `warning` set when it proves none.
std::uint64_t proven_serial(const std::filesystem::path& manifest, const std::vector<p256_public_key>& keys,
                            std::string& warning) {
    std::string body;
    // A first publication ends here, with nothing to warn about.
    if (!read_whole_file(manifest, body)) return 0;
    const std::string ignored = "the site's " + path_utf8(manifest) + " does not count for the serial: ";
    if (keys.empty()) {
        json_value parsed;
        std::uint64_t serial = 0;
        if (parse_json(body.data(), body.size(), parsed) &&
            manifest_number(parsed, "serial", serial) == number_state::whole)
            return serial;
        warning = ignored + "it has no serial that launchers read";
        return 0;
    }
    std::filesystem::path signature_path = manifest;
    signature_path += ".sig";
    std::string signature;
    read_whole_file(signature_path, signature);  // a missing file reads as empty, which the check names
    // A negative clock: an expired manifest still proves its serial, players may hold it.
    const manifest_verdict verdict = check_signed_manifest(body, signature, keys, 0, -1);
    if (verdict.accepted) return verdict.serial;
    warning = ignored + verdict.refusal;
    return 0;
}

}  // namespace

serial_choice next_serial(const std::filesystem::path& manifest, const std::vector<p256_public_key>& keys,
                          std::int64_t now) {
    serial_choice choice;
    const std::uint64_t proven = proven_serial(manifest, keys, choice.warning);
    const std::uint64_t highest = exact_number_limit - 1;
    // Refused before the addition below, so proven + 1 never passes highest.
    if (proven >= highest) {
        choice.problem = "the site's serial " + std::to_string(proven) +
                         " is the highest launchers read; no later release can follow it";
        return choice;
    }
    // A clock at or before 1970 counts as 1, so the serial is never 0.
    const std::uint64_t clock = now > 0 ? static_cast<std::uint64_t>(now) : 1;
    // With 41 proven and a clock of 1700000000 the serial is 1700000000; publishing again within
    // that second gives 1700000001. The upper bound matters only for a clock beyond highest.
    choice.serial = std::min(std::max(proven + 1, clock), highest);
    choice.possible = true;
    return choice;
}
