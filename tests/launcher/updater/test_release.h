#pragma once
// A release published on the local test site below a prefix of its own, and what a run posted.

#include "common/text.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/updater/update_worker.h"
#include "release/chunk_file.h"
#include "release/chunk_index.h"
#include "test_pack.h"
#include "test_site.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_release {

// The manifest's entry for a file with these bytes, served at `path` below "releases/".
inline std::string file_json(const std::string& name, std::string_view bytes, const std::string& path) {
    return "{\"name\":\"" + name + "\",\"sha256\":\"" + sha256_of(bytes) +
           "\",\"size\":" + std::to_string(bytes.size()) + ",\"path\":\"" + path + "\"}";
}

// The chunk index torvale-release publishes for these bytes.
inline std::string index_of(std::string_view bytes) {
    return chunk_index_bytes(chunk_bytes(bytes, chunk_parameters_for_size(bytes.size())));
}

// The bytes of `published` whose chunks `local` does not hold, cut as the launcher cuts them.
inline std::uint64_t missing_bytes(std::string_view local, std::string_view published) {
    const chunk_parameters parameters = chunk_parameters_for_size(published.size());
    std::set<std::pair<std::uint32_t, std::array<std::uint8_t, 32>>> held;
    for (const chunk_entry& entry : chunk_bytes(local, parameters).chunks)
        held.emplace(entry.length, entry.sha256);
    std::uint64_t missing = 0;
    for (const chunk_entry& entry : chunk_bytes(published, parameters).chunks)
        if (held.count({entry.length, entry.sha256}) == 0) missing += entry.length;
    return missing;
}

// file_json with a "chunks" member listing an index of `index_size` bytes and digest `index_sha256`.
inline std::string chunked_json(const std::string& name, std::string_view bytes, const std::string& path,
                                std::uint64_t index_size, const std::string& index_sha256) {
    std::string json = file_json(name, bytes, path);
    json.pop_back();
    return json + ",\"chunks\":{\"path\":\"chunks/" + sha256_of(bytes) +
           "\",\"size\":" + std::to_string(index_size) + ",\"sha256\":\"" + index_sha256 + "\"}}";
}

class release {
public:
    explicit release(std::string prefix) : prefix_(std::move(prefix)) { test_site::clear_files(prefix_); }

    std::string site_base_url(std::string_view behaviours = {}) const {
        return test_site::url(prefix_, behaviours);
    }
    void put(const std::string& relative, std::string_view bytes) const {
        test_site::put_file(prefix_ + relative, bytes);
    }
    void put_manifest(std::string_view json) const { put("releases/manifest.json", json); }
    void put_notes(std::string_view body) const { put("api/patch_notes", body); }
    // Serves `bytes` at "releases/" + path and gives the file's manifest entry.
    std::string publish(const std::string& name, std::string_view bytes, const std::string& path) const {
        put("releases/" + path, bytes);
        return file_json(name, bytes, path);
    }

    // publish, with the file's chunk index served and listed beside it.
    std::string publish_chunked(const std::string& name, std::string_view bytes,
                                const std::string& path) const {
        const std::string index = index_of(bytes);
        put("releases/chunks/" + sha256_of(bytes), index);
        put("releases/" + path, bytes);
        return chunked_json(name, bytes, path, index.size(), sha256_of(index));
    }

    std::vector<test_site::request> requests(std::string_view below = {}) const {
        return test_site::requests(prefix_ + std::string(below));
    }
    std::uint64_t bytes_sent(std::string_view below = {}) const {
        return test_site::bytes_sent(prefix_ + std::string(below));
    }

private:
    std::string prefix_;
};

// The state message as the page must receive it, in UTF-8.
inline std::string state(const char* word, const std::string& doing, std::uint64_t done,
                         std::uint64_t total) {
    return std::string("{\"t\":\"state\",\"state\":\"") + word + "\",\"doing\":\"" + doing +
           "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}";
}

// Collects page messages as UTF-8.
struct recorder {
    std::vector<std::string> messages;
    page_message_sink sink() {
        return [this](std::u16string message) { messages.push_back(wide_to_utf8(message)); };
    }
};

// What one update run posted, why it refused the manifest ("" when it did not), and how often it
// asked for the launcher swap.
struct run_result {
    std::vector<std::string> messages;
    std::string refusal;
    int replace_requests = 0;
    update_end end = update_end::files_failed;
};

// One update run on `game`, from the site at `site`; `launcher` set: the run may update it, `keys`
// set: only a manifest signed by one of them, and no lower than `serial_floor`, is taken.
inline run_result run(const std::string& site, const std::filesystem::path& game,
                      const std::filesystem::path& launcher = {}, const release_keys& keys = std::nullopt,
                      std::uint64_t serial_floor = 0) {
    recorder posted;
    run_result result;
    update_context context;
    context.site_base_url = site;
    context.game_folder = game;
    context.launcher_path = launcher;
    context.keys = keys;
    context.serial_floor = serial_floor;
    context.post = posted.sink();
    const update_result ended = update_worker(context);
    result.end = ended.end;
    if (ended.end == update_end::new_launcher) ++result.replace_requests;
    // The failure of a refused manifest reads "refused: " and the rule's sentence.
    if (ended.end == update_end::manifest_refused) result.refusal = ended.failure;
    result.messages = posted.messages;
    return result;
}

// Whether `actual` is `expected` with, at most, extra progress reports made while bytes arrived:
// "updating" states carrying the doing text of the step before them.
inline ::testing::AssertionResult matches_run(const std::vector<std::string>& actual,
                                              const std::vector<std::string>& expected) {
    std::size_t next = 0;
    std::string step_prefix;  // the state message of the current step up to its counts
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (next < expected.size() && actual[i] == expected[next]) {
            const std::size_t counts = expected[next].find("\",\"done\":");
            step_prefix = counts == std::string::npos ? "" : expected[next].substr(0, counts + 2);
            ++next;
            continue;
        }
        const bool progress_report = !step_prefix.empty() &&
                                     step_prefix.find("\"state\":\"updating\"") != std::string::npos &&
                                     actual[i].compare(0, step_prefix.size(), step_prefix) == 0;
        if (!progress_report) {
            return ::testing::AssertionFailure()
                   << "unexpected message " << i << ": " << actual[i]
                   << "\nexpected next: " << (next < expected.size() ? expected[next] : "(nothing)");
        }
    }
    if (next != expected.size()) {
        return ::testing::AssertionFailure() << "missing message: " << expected[next];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test_release
