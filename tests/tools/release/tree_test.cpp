// A build whose files lie in folders: what torvale-release publishes for it, the launchers it
// must list, the names it refuses with the sentences lint and the launcher use, and what a
// launcher from before folders reads of such a release.
#include "digest.h"
#include "fixtures/manifest_3df4689.h"
#include "release/game_path_rules.h"
#include "release/lint.h"
#include "release/release.h"
#include "tool_fixtures.h"

#include <gtest/gtest.h>
#include <map>

namespace {

const std::map<std::string, std::string> tree_build = {
    {"torvale3d.exe", "game"},
    {"data/maps/north.pak", "north"},
    {"data/sounds/song.ogg", "song"},
};

struct publication {
    std::string problems;
    std::string warnings;
    std::filesystem::path releases;
};

// Publishes `build` with `launcher_bytes` as its launcher ("": none given).
publication publish(const std::string& label, const std::map<std::string, std::string>& build,
                    const std::string& launcher_bytes) {
    const std::filesystem::path folder = scratch::folder("tree_" + label);
    for (const auto& [name, bytes] : build) scratch::write(folder / "build" / utf8_path(name), bytes);
    std::filesystem::path launcher;
    if (!launcher_bytes.empty()) {
        launcher = folder / "Torvale.exe";
        scratch::write(launcher, launcher_bytes);
    }
    publication result{"", "", folder / "site/play/releases"};
    release_input input{folder / "build", folder / "site", launcher, {}, "1"};
    input.warn = [&result](const std::string& warning) { result.warnings += warning + "\n"; };
    for (const std::string& problem : publish_release(input)) result.problems += problem + "\n";
    return result;
}

TEST(TreeRelease, IsPublishedOnlyWithALauncherThatReadsFolders) {
    const publication old_launcher =
        publish("old_launcher", tree_build, fixtures::windows_x64_executable("code"));
    EXPECT_NE(old_launcher.problems.find("is from before folders"), std::string::npos)
        << old_launcher.problems;
    EXPECT_NE(old_launcher.problems.find("--launcher=Torvale.exe"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(old_launcher.releases / "manifest.json"));

    const publication none = publish("no_launcher", tree_build, "");
    EXPECT_EQ(none.problems, "");
    EXPECT_NE(none.warnings.find("names no launcher"), std::string::npos) << none.warnings;

    const publication reads = publish(
        "reads_folders", tree_build, fixtures::windows_x64_executable("code " + std::string(folders_marker)));
    ASSERT_EQ(reads.problems, "");
    const std::string body = scratch::read(reads.releases / "manifest.json");
    json_value manifest;
    ASSERT_TRUE(parse_json(body.data(), body.size(), manifest)) << body;
    EXPECT_TRUE(manifest.member("windows").member(folders_member).truthy()) << body;
    std::map<std::string, std::string> listed;
    for (const json_value& entry : manifest.member("windows").member("files").items)
        listed[entry.member("name").text] = entry.member("sha256").text;
    EXPECT_EQ(listed.size(), tree_build.size() + 1);
    EXPECT_EQ(listed[std::string(folders_sentinel_name)], folders_sentinel_sha256);
    for (const auto& [name, bytes] : tree_build) EXPECT_EQ(listed[name], sha256_of(bytes)) << name;
    EXPECT_EQ(lint_manifest(body), std::vector<std::string>{});

    // A flat build is published as before: no declaration, no marker entry, whatever the launcher.
    const publication flat =
        publish("flat", {{"torvale3d.exe", "game"}}, fixtures::windows_x64_executable("code"));
    ASSERT_EQ(flat.problems, "");
    const std::string flat_body = scratch::read(flat.releases / "manifest.json");
    EXPECT_EQ(flat_body.find("folders"), std::string::npos) << flat_body;
}

// torvale-release refuses the build, lint the manifest, and the launcher the manifest, each naming
// the path with the rule's one sentence. Names only some file systems hold are published in the
// posix test; here lint judges them alone.
TEST(TreeRelease, BrokenTreesAreRefusedWithTheLaunchersSentences) {
    struct tree_case {
        std::vector<std::string> paths;
        bool on_any_disk;
    };
    const std::vector<tree_case> trees = {
        {{"Data/a.bin", "data/A.BIN"}, false},
        {{"data/x.bin", "data/X.BIN.patch"}, true},
        {{"data/LPT1.log"}, false},
        {{"Torvale.cache/x.bin"}, true},
        {{"maps/" + std::string(game_part_most_units + 1, 'm')}, true},
    };
    for (const auto& [tree, on_any_disk] : trees) {
        const std::string first = first_game_paths_rule_broken(tree);
        ASSERT_NE(first, "");
        // Up to the other path it names, which the build folder's order may pick differently.
        std::string sentence = first.substr(first.find("\": ") + 3);
        sentence = sentence.substr(0, sentence.find('"'));
        if (on_any_disk) {
            std::map<std::string, std::string> build{{"torvale3d.exe", "game"}};
            for (const std::string& path : tree) build[path] = "bytes of " + path;
            const publication refused = publish("refused", build, "");
            EXPECT_NE(refused.problems.find(sentence), std::string::npos) << first << "\n"
                                                                          << refused.problems;
            EXPECT_FALSE(std::filesystem::exists(refused.releases / "manifest.json"));
        }

        std::string entries =
            "{\"name\":\"torvale3d.exe\",\"sha256\":\"" + sha256_of("game") + "\",\"path\":\"f\",\"size\":4}";
        for (const std::string& path : tree)
            entries += ",{\"name\":\"" + path + "\",\"sha256\":\"" + sha256_of(path) +
                       "\",\"path\":\"f\",\"size\":4}";
        std::string findings;
        for (const std::string& finding :
             lint_manifest("{\"version\":\"1\",\"windows\":{\"folders\":true,\"files\":[" + entries + "]}}"))
            findings += finding + "\n";
        EXPECT_NE(findings.find(sentence), std::string::npos) << first << "\n" << findings;
    }
}

// The launcher before folders (its manifest reading kept as it was) skips every name with a folder
// part and lists the marker entry, which no site serves: its run fails before any file of the
// release is moved in, with or without its page.
TEST(TreeRelease, TheLauncherBeforeFoldersListsTheMarkerEntryItCannotFetch) {
    const publication published = publish(
        "compatibility", tree_build, fixtures::windows_x64_executable("code " + std::string(folders_marker)));
    ASSERT_EQ(published.problems, "");
    json_value manifest;
    ASSERT_TRUE(at_3df4689::parse_manifest(scratch::read(published.releases / "manifest.json"), manifest));
    std::vector<std::string> names;
    for (const at_3df4689::file_entry& entry : at_3df4689::listed_files(manifest)) {
        names.push_back(entry.name);
        if (entry.name == folders_sentinel_name) {
            EXPECT_EQ(entry.sha256, folders_sentinel_sha256);
            EXPECT_FALSE(std::filesystem::exists(published.releases / utf8_path(entry.path)));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{std::string(folders_sentinel_name), "torvale3d.exe"}));
}

}  // namespace
