#include "launcher/updater/pack_index.h"

#include "common/files.h"
#include "common/sha256.h"
#include "common/sha256_file.h"

#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The first entry of the table's second half by bytes, so two readers share the work evenly.
std::size_t middle_entry(const std::vector<pack_sheet>& sheets) {
    long double total = 0;
    for (const pack_sheet& sheet : sheets) total += static_cast<long double>(sheet.size);
    long double before = 0;
    std::size_t middle = 0;
    while (middle + 1 < sheets.size() &&
           before + static_cast<long double>(sheets[middle].size) / 2 < total / 2) {
        before += static_cast<long double>(sheets[middle].size);
        ++middle;
    }
    return middle;
}

// The digest of every listed range of the pack, in table order; "" where a range cannot be read.
// Reading and hashing the old pack is most of a pictures update's time, so on a machine with more
// than one core the second half of the table is digested alongside, through a handle of its own.
std::vector<std::string> sheet_digests(const std::filesystem::path& pack_path, std::FILE* pack,
                                       const std::vector<pack_sheet>& sheets) {
    std::vector<std::string> digests(sheets.size());
    const auto digest_slice = [&](std::FILE* file, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            digests[i] = file_range_sha256(file, sheets[i].offset, sheets[i].size);
    };
    unique_file second(
        std::thread::hardware_concurrency() > 1 && sheets.size() > 1 ? open_file(pack_path, "rb") : nullptr);
    // Declared after the handle it reads, so that on any way out it waits before the handle closes.
    std::future<void> second_half;
    std::size_t split = sheets.size();
    if (second) {
        try {
            const std::size_t middle = middle_entry(sheets);
            second_half = std::async(std::launch::async, digest_slice, second.get(), middle, sheets.size());
            split = middle;
        } catch (const std::system_error&) {
            // No second thread: this one digests the whole table.
        }
    }
    digest_slice(pack, 0, split);
    if (second_half.valid()) second_half.get();
    return digests;
}

}  // namespace

pack_index read_pack_index(const std::filesystem::path& pack_path) {
    unique_file pack(open_file(pack_path, "rb"));
    if (!pack) return {};

    unsigned char header[pack_header_size];
    if (std::fread(header, 1, pack_header_size, pack.get()) != pack_header_size) return {};
    std::uint32_t count = 0;
    if (!read_pack_header(header, count) || count > pack_max_sheets) return {};

    std::vector<unsigned char> table(std::size_t{count} * pack_entry_size);
    if (!table.empty() && std::fread(table.data(), 1, table.size(), pack.get()) != table.size()) {
        return {};
    }

    std::vector<pack_sheet> listed(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        listed[i] = read_pack_entry(table.data() + std::size_t{i} * pack_entry_size);
    }
    std::error_code error;
    const std::uintmax_t pack_size = std::filesystem::file_size(pack_path, error);
    if (error) return {};
    const std::vector<pack_sheet> sheets = sheets_worth_reading(listed, pack_size);
    std::vector<std::string> digests = sheet_digests(pack_path, pack.get(), sheets);

    pack_index index;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (!digests[i].empty()) index[std::move(digests[i])] = sheets[i];
    }
    return index;
}

std::vector<pack_sheet> sheets_worth_reading(const std::vector<pack_sheet>& listed, std::uint64_t pack_size) {
    std::vector<pack_sheet> sheets;
    std::uint64_t budget = pack_size;
    for (const pack_sheet& sheet : listed) {
        if (sheet.offset > pack_size || sheet.size > pack_size - sheet.offset) continue;
        if (sheet.size > budget) break;
        budget -= sheet.size;
        sheets.push_back(sheet);
    }
    return sheets;
}

// Reading and digesting the old pack is most of a pictures update's work; the check reads it to
// count the bytes to fetch, and the fetch needs the same index a moment later.
namespace {

std::optional<file_stamp> current_stamp(const std::filesystem::path& pack_path) {
    const unique_file pack(open_file(pack_path, "rb"));
    file_stamp stamp;
    if (!pack || !stamp_of(pack.get(), stamp)) return std::nullopt;
    return stamp;
}

}  // namespace

kept_pack_index keep_pack_index(const std::filesystem::path& pack_path) {
    kept_pack_index kept;
    kept.stamp = current_stamp(pack_path);
    kept.index = read_pack_index(pack_path);
    return kept;
}

pack_index current_pack_index(const std::filesystem::path& pack_path, kept_pack_index kept) {
    if (kept.stamp && current_stamp(pack_path) == kept.stamp) return std::move(kept.index);
    return read_pack_index(pack_path);
}
