// The path rules of a release with folders, as the launcher and the publishing tools both judge
// them: run in both builds, since the rules speak of how Windows treats names.

#include "release/game_path_rules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One set of paths judged together, because some rules compare paths with each other. An empty
// says marks a set that must pass. With says filled and culprit null, only the sentence is
// checked, as for paths too long to repeat here or holding a zero byte, which a C string cannot
// carry.
struct tree_case {
    const char* label;
    std::vector<std::string> paths;
    const char* culprit;  // the path named first; nullptr: every path is good
    const char* says;     // part of the rule's sentence
};

// A part of exactly the greatest length allowed. One letter more, as in part_too_long, must be
// refused.
std::string longest_part(char letter) {
    return std::string(game_part_most_units, letter);
}

TEST(GamePathRules, EachRuleRefusesWhatBreaksItAndKeepsWhatComesClose) {
    // Four parts of 245 units, four slashes and the final x: 4 * 245 + 4 + 1 = 985, under the
    // limit of 1024 with each part at or below its own.
    const std::string deep_path = longest_part('a') + "/" + longest_part('b') + "/" + longest_part('c') +
                                  "/" + longest_part('d') + "/x";  // 985 units
    // Adds a slash and 40 letters: 985 + 41 = 1026, two over the path limit. No part is over 245,
    // so only the rule on the whole path can refuse it.
    const std::string too_long = deep_path + "/" + std::string(40, 'e');
    // Near misses come first, then a case or more for each rule. Where two paths clash, the
    // culprit shows which one is blamed: the later of two case twins, the file rather than the
    // path that uses it as a folder, and the patch rather than the file beside it. A new case
    // should break one rule only, since just the first sentence is compared.
    const std::vector<tree_case> cases = {
        {"nested_files_and_a_flat_one",
         {"torvale3d.exe", "data/maps/north.pak", "Data/maps/south.pak"},
         nullptr,
         ""},
        {"unicode_parts", {"d\xC3\xA9j\xC3\xA0/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.bin"}, nullptr, ""},
        {"near_devices", {"com10/con_/lpt.txt", "CONSOLE/aux-files.dll", "nulls/COM0x.txt"}, nullptr, ""},
        {"longest_part_and_path", {deep_path, "data/" + longest_part('z')}, nullptr, ""},
        {"patch_name_in_another_folder", {"a/x.dat", "b/x.dat.patch"}, nullptr, ""},
        {"empty_part", {"data//x.bin"}, "data//x.bin", "empty"},
        {"leading_slash", {"/x.bin"}, "/x.bin", "empty"},
        {"trailing_slash", {"data/"}, "data/", "empty"},
        {"dot_dot", {"data/../../x.bin"}, "data/../../x.bin", "\"..\""},
        {"dot", {"./x.bin"}, "./x.bin", "\".\""},
        {"backslash", {"data\\x.bin"}, "data\\x.bin", "does not allow"},
        {"drive_colon", {"c:/x.bin"}, "c:/x.bin", "does not allow"},
        {"stream_colon", {"data/x.bin:hidden"}, "data/x.bin:hidden", "does not allow"},
        {"question_mark", {"data/what?.bin"}, "data/what?.bin", "does not allow"},
        {"control_character", {"data/tab\tx.bin"}, "data/tab\tx.bin", "control"},
        {"zero_byte", {std::string("data/x\0.bin", 11)}, nullptr, "control"},
        {"malformed_utf8", {"data/bad\xFF.bin"}, "data/bad\xFF.bin", "UTF-8"},
        {"trailing_dot_in_folder", {"data./x.bin"}, "data./x.bin", "dot or a space"},
        {"trailing_space", {"data/x.bin "}, "data/x.bin ", "dot or a space"},
        {"device_folder", {"CON/x.bin"}, "CON/x.bin", "device"},
        {"device_with_extension", {"data/nul.tar.gz"}, "data/nul.tar.gz", "device"},
        {"device_with_space", {"data/AUX .txt"}, "data/AUX .txt", "device"},
        {"device_zero", {"com0.log"}, "com0.log", "device"},
        {"device_superscript", {"data/LPT\xC2\xB2.bin"}, "data/LPT\xC2\xB2.bin", "device"},
        {"console_device", {"conin$"}, "conin$", "device"},
        {"part_too_long", {"data/" + longest_part('z') + "z"}, nullptr, "longer than 245"},
        {"path_too_long", {too_long}, nullptr, "longer than 1024"},
        {"case_twins",
         {"Data/Maps/a.pak", "data/MAPS/A.PAK"},
         "data/MAPS/A.PAK",
         "same file as \"Data/Maps/a.pak\""},
        {"case_twins_beyond_ascii",
         {"\xC3\xA9t\xC3\xA9/a", "\xC3\x89T\xC3\x89/a"},
         "\xC3\x89T\xC3\x89/a",
         "same file"},
        {"file_and_folder", {"data", "DATA/x.bin"}, "data", "a file and a folder"},
        {"temporary_file", {"data/x.bin.new"}, "data/x.bin.new", "\".new\""},
        {"temporary_folder", {"data.NEW/x.bin"}, "data.NEW/x.bin", "\".new\""},
        {"patch_beside_its_file", {"data/x.dat", "data/X.DAT.patch"}, "data/X.DAT.patch", "patch of"},
        {"launcher_name_at_top", {"Torvale.record"}, "Torvale.record", "\"torvale.\""},
        {"launcher_folder_at_top", {"torvale.cache/x.bin"}, "torvale.cache/x.bin", "\"torvale.\""},
        {"serial_record_at_top", {"manifest.serial/x"}, "manifest.serial/x", "own record"},
        {"pack_digest_at_top", {"PICTURES.sha256"}, "PICTURES.sha256", "own record"},
    };
    for (const tree_case& c : cases) {
        const std::string first = first_game_paths_rule_broken(c.paths);
        // A good set yields an empty string. The continue matters because searching for an empty
        // says would succeed in whatever sentence came back.
        if (*c.says == '\0') {
            EXPECT_EQ(first, "") << c.label;
            continue;
        }
        EXPECT_NE(first.find(c.says), std::string::npos) << c.label << ": " << first;
        if (c.culprit != nullptr) {
            // Searching backwards from position 0 can match only at the start, so this is a test
            // of the prefix. The closing quote and colon belong to it, so a sentence about
            // "data/x.bin" cannot pass for one about "data".
            EXPECT_EQ(first.rfind("\"" + std::string(c.culprit) + "\": ", 0), 0u) << c.label << ": " << first;
        }
    }
    // Launcher names are the launcher's only at the top: deeper they are the game's.
    EXPECT_EQ(first_game_paths_rule_broken({"tools/torvale.cfg", "docs/manifest.serial"}), "");
}

// Every path that breaks a rule is named, each once, with its own sentence.
TEST(GamePathRules, EveryBrokenPathIsNamedOnce) {
    std::vector<std::string> named;
    game_paths_rules_broken({"ok/a.bin", "bad/CON", "OK/A.bin", "ok/a.bin/inner", "fine.txt"},
                            [&named](const std::string& path, const std::string&) { named.push_back(path); });
    // The order is not that of the list: bad/CON, wrong by itself, comes before ok/a.bin, which
    // clashes with other paths. ok/a.bin is named as a file also used as a folder, and OK/A.bin as
    // its case twin. OK/A.bin would break the folder rule as well, yet it appears once, and
    // ok/a.bin/inner is not named at all.
    EXPECT_EQ(named, (std::vector<std::string>{"bad/CON", "ok/a.bin", "OK/A.bin"}));
}

}  // namespace
