#pragma once
// Small pictures packs for tests: the head (release/pack_layout.h), then the sheets in table order.

#include "digest.h"
#include "release/pack_layout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_pack {

struct sheet_place {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string sha256;
};

struct pack {
    std::string bytes;
    std::uint64_t head = 0;
    std::vector<sheet_place> sheets;
    std::string sha256;

    // The manifest's "pictures" object for this pack, served at `path` below "releases/".
    std::string pictures_json(const std::string& path) const {
        // Appended piece by piece: long chains of + trip a false -Wrestrict in GCC 12.
        std::string json = "{\"sha256\":\"";
        json.append(sha256).append("\",\"path\":\"").append(path).append("\",\"head\":");
        json.append(std::to_string(head)).append(",\"sheets\":[");
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (i > 0) json += ',';
            json.append("[").append(std::to_string(sheets[i].offset)).append(",");
            json.append(std::to_string(sheets[i].size)).append(",\"").append(sheets[i].sha256).append("\"]");
        }
        return json.append("]}");
    }
};

// A valid pack of `sheets`, laid out one after the other behind the head.
inline pack make(const std::vector<std::string>& sheets, std::uint32_t version = 3) {
    pack result;
    result.head = pack_head_size(sheets.size());
    result.bytes = pack_header_bytes(version, static_cast<std::uint32_t>(sheets.size()));
    std::uint64_t offset = result.head;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string unused = "sheet" + std::to_string(i);
        unused.resize(pack_entry_unused_size, '_');
        result.bytes += pack_entry_bytes({offset, sheets[i].size()}, unused);
        result.sheets.push_back({offset, sheets[i].size(), sha256_of(sheets[i])});
        offset += sheets[i].size();
    }
    for (const std::string& sheet : sheets) result.bytes += sheet;
    result.sha256 = sha256_of(result.bytes);
    return result;
}

// Deterministic filler bytes, different for every seed.
inline std::string sheet_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace test_pack
