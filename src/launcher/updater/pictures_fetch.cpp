#include "launcher/updater/pictures_fetch.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "launcher/updater/chunk_assembly.h"
#include "launcher/updater/manifest.h"
#include "launcher/updater/pack_index.h"
#include "launcher/updater/pictures_check.h"
#include "release/launcher_names.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The 32 bytes of a digest text; none unless it is 64 hexadecimal characters.
std::optional<std::array<std::uint8_t, 32>> digest_bytes(const std::string& text) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

// Why a sheet cannot be a part of the plan; "" when it can, after the parts up to `end`.
const char* unusable(const sheet_entry& sheet, std::uint64_t end) {
    if (!sheet.complete) return "a sheet's entry is incomplete";
    if (sheet.size == 0) return "a sheet is listed without bytes";
    if (sheet.offset != end) return "a sheet does not begin where the one before it ends";
    if (sheet.size > UINT32_MAX) return "a sheet is larger than the pack can hold";
    if (!digest_bytes(sheet.sha256)) return "a sheet's digest cannot be read";
    return "";
}

// The pack's table as a plan of parts with fixed cut points: the head, asked for alone and proven
// by the whole pack's digest, then the sheets in published order, each held where the old pack
// has its bytes. A sheet that cannot be a part ends the plan there: what comes before it is still
// asked for, and the rebuild then gives up for the whole pack.
std::optional<chunk_plan> plan_pack(const json_value& pictures, const pack_index& held) {
    const std::uint64_t head = byte_count(pictures.number_or("head", 0));
    if (head == 0 || head > UINT32_MAX) {
        note_failure("the pack's head is not listed");
        return std::nullopt;
    }
    chunk_plan plan;
    plan.without_digest = 1;
    plan.request_most = unknown_size;
    plan.index.chunks.push_back(chunk_entry{static_cast<std::uint32_t>(head), {}});
    plan.local_at.push_back(not_held);
    std::uint64_t end = head;
    for (const sheet_entry& sheet : listed_sheets(pictures)) {
        if (const char* why = unusable(sheet, end); *why != '\0') {
            plan.cut_short = why;
            break;
        }
        plan.index.chunks.push_back(
            chunk_entry{static_cast<std::uint32_t>(sheet.size), *digest_bytes(sheet.sha256)});
        const auto found = held.find(sheet.sha256);
        plan.local_at.push_back(found != held.end() && found->second.size == sheet.size ? found->second.offset
                                                                                        : not_held);
        end += sheet.size;
    }
    plan.index.file_size = end;
    return plan;
}

// Builds the new pack into `temporary` from the old pack's sheets and ranges of the published one.
road_end rebuild_pack(const std::string& address, const json_value& pictures,
                      const std::filesystem::path& pack, const std::filesystem::path& temporary,
                      const std::string& wanted, kept_pack_index checked, retry_rule& retry) {
    const pack_index held = current_pack_index(pack, std::move(checked));
    const std::optional<chunk_plan> plan = plan_pack(pictures, held);
    if (!plan) return road_end::give_up;
    assembly_tally tally;
    // Each range is asked again from the byte that did not arrive: the pack has no ".new" a later
    // run goes on from.
    const road_end end = assemble_file(
        assembly_job{address, "the pictures pack", wanted, pack, temporary, *plan, retry}, tally);
    if (end == road_end::done)
        log_line("pictures: rebuilt sheet by sheet, " + std::to_string(tally.fetched - plan->without_digest) +
                 " of " + std::to_string(pictures.member("sheets").items.size()) +
                 " sheets fetched, the rest kept");
    return end;
}

}  // namespace

bool stage_pictures(const std::string& site_base_url, const json_value& pictures,
                    const std::filesystem::path& game_folder, kept_pack_index checked, retry_rule& retry) {
    const std::filesystem::path pack = game_folder / pack_file_name;
    const std::filesystem::path temporary = temporary_of(pack);
    const std::string address = site_base_url + "releases/" + pictures.text_or("path", "");
    const std::string wanted = pictures.text_or("sha256", "");

    clear_failure();
    if (rebuild_pack(address, pictures, pack, temporary, wanted, std::move(checked), retry) == road_end::done)
        return true;
    log_line("pictures: not rebuilt sheet by sheet (" + last_failure() + "); fetching the whole file");
    remove_file(temporary);
    const bool fetched = retry.run("the pictures pack", [&] {
        return download_file(address, temporary, wanted, listed_pack_size(pictures));
    });
    log_line(fetched ? std::string("pictures: fetched as one whole file")
                     : "pictures: the whole file could not be fetched: " + last_failure());
    return fetched;
}
