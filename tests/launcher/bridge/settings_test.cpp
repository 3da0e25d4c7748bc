/*
 * Runs the settings module against real files in a scratch folder and compares the bytes on disk
 * and the options message built from them. Each test has a folder of its own, and the global
 * player_data_folder is pointed at it before anything is read or changed. Tests put a file there,
 * call change_setting or write_setting, then read the file back. Besides the file's form they
 * guard three things: refused changes touch nothing, unreadable or linked files are not damaged,
 * and the saved password is deleted when asked for and does not reach the log.
 */
#include "launcher/bridge/settings.h"

#include "common/log.h"
#include "launcher/core/folders.h"
#include "scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the test, so tests do not see each other's files.
        folder = scratch::work() / "settings" / test->name();
        // Clears what an earlier run left. Only the parent is made again: the folder itself is
        // missing at the start, which the tests for defaults and for the first change depend on.
        fs::remove_all(folder);
        fs::create_directories(folder.parent_path());
        // The global ends in a separator, the same form set_folder_layout gives it.
        player_data_folder = folder.wstring() + wchar_t(fs::path::preferred_separator);
    }

    void put(const fs::path& name, const std::string& bytes) {
        fs::create_directories(folder);
        // Binary mode keeps "\r\n" and lone "\r" as written. The stream is a temporary, so the
        // file is closed when the statement ends and the next call sees all its bytes.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    std::string content(const fs::path& name = "settings.txt") const { return scratch::read(folder / name); }

    std::u16string options() const { return current_options_message(); }

    fs::path folder;
};

// The names stand in the order the options message lists them. Expected values go through the same
// escaping as real ones, so a test can pass them raw.
std::u16string options_with(const char* mode, const char* resolution, const char* renderer, const char* view,
                            const char* save) {
    return options_message(std::vector<std::pair<std::string, std::string>>{{"window_mode", mode},
                                                                            {"resolution", resolution},
                                                                            {"renderer", renderer},
                                                                            {"view_picture", view},
                                                                            {"save_password", save}});
}

}  // namespace

// The expected text is spelled out here instead of built with options_with, so it pins the names,
// their order and the default values.
TEST_F(SettingsFile, DefaultsWithoutAFile) {
    EXPECT_TRUE(read_settings().empty());
    EXPECT_EQ(options(), u"{\"t\":\"options\",\"window_mode\":\"windowed\",\"resolution\":\"auto\","
                         u"\"renderer\":\"auto\",\"view_picture\":\"3d\",\"save_password\":\"0\"}");
}

TEST_F(SettingsFile, ReadingDropsCarriageReturnsAndBlankLinesAndKeepsTheRest) {
    // The line holding one blank is not empty and stays. The last line has no line feed and still
    // counts, without its "\r".
    put("settings.txt", "renderer=dx11\r\n\r\n\nfoo bar\r\n \nlast=1\r");
    EXPECT_EQ(read_settings(), (std::vector<std::string>{"renderer=dx11", "foo bar", " ", "last=1"}));
}

TEST_F(SettingsFile, OptionsTakeTheFirstExactLineAsItIs) {
    put("settings.txt",
        "\xEF\xBB\xBFwindow_mode=exclusive\n"  // a byte order mark hides the first line
        "renderer = dx11\n"                    // blanks around "=" are not the form
        "window_mode_x=1\n"                    // a longer name is another setting
        "resolution=1920x1080\n"
        "resolution=1280x720\n"        // the first line counts
        "view_picture=Wide \"x\"\\\n"  // unknown values pass as they are, escaped
        "save_password=1\n");
    // The mode and the renderer fall back to their defaults because their lines do not match
    // exactly, while the first of the two resolutions wins.
    EXPECT_EQ(options(), options_with("windowed", "1920x1080", "auto", "Wide \"x\"\\", "1"));
}

// A change drops all lines that set exactly this name and appends the new one at the end, so the
// two renderer lines around "x" become one after it. A default value is not written: "auto" just
// removes the line. Lines that are kept lose their "\r", and blank ones disappear.
TEST_F(SettingsFile, ChangesNormaliseTheFile) {
    const struct {
        const char* before;
        const char* name;
        const char* value;
        const char* after;
    } cases[] = {
        {"renderer=dx11\r\n\r\nfoo bar\r\n", "renderer", "dx12", "foo bar\nrenderer=dx12\n"},
        {"renderer=dx11\r\n\r\nfoo bar\r\n", "renderer", "auto", "foo bar\n"},
        {"resolution=1920x1080\n", "resolution", "auto", ""},
        {"renderer=dx11\nx\nrenderer=dx12\n", "renderer", "dx12", "x\nrenderer=dx12\n"},
        {"renderer = dx11\nwindow_mode_x=1", "window_mode", "borderless",
         "renderer = dx11\nwindow_mode_x=1\nwindow_mode=borderless\n"},
        // Not allowed: the file is not touched at all.
        {"a\r\n", "renderer", "DX11", "a\r\n"},
        {"a\r\n", "resolution", "1024x768", "a\r\n"},
        {"a\r\n", "", "auto", "a\r\n"},
        {"a\r\n", "view_text", "1", "a\r\n"},
    };
    for (const auto& c : cases) {
        // Writes the file anew for each row, so no row builds on the result of the one before.
        put("settings.txt", c.before);
        change_setting(c.name, c.value);
        EXPECT_EQ(content(), c.after) << c.before << " / " << c.name << "=" << c.value;
        // Checked after refused changes too: no file of this name may stay behind.
        EXPECT_FALSE(fs::exists(folder / "settings.txt.new"));
    }
}

TEST_F(SettingsFile, FirstChangeMakesTheFolderAndTheFile) {
    change_setting("renderer", "dx11");
    EXPECT_EQ(content(), "renderer=dx11\n");
    EXPECT_EQ(options(), options_with("windowed", "auto", "dx11", "3d", "0"));
}

TEST_F(SettingsFile, TurningPasswordSavingOffDeletesTheSavedPassword) {
    put("password.dat", "secret");
    // Allowing the password to be saved leaves an existing one alone; only the change to "0" below
    // deletes it.
    change_setting("save_password", "1");
    EXPECT_EQ(content(), "save_password=1\n");
    EXPECT_TRUE(fs::exists(folder / "password.dat"));

    change_setting("save_password", "0");
    // "0" is the default, so the line goes and nothing is written in its place.
    EXPECT_EQ(content(), "");
    EXPECT_FALSE(fs::exists(folder / "password.dat"));

    // Not allowed values delete nothing.
    put("password.dat", "secret");
    change_setting("save_password", "no");
    EXPECT_TRUE(fs::exists(folder / "password.dat"));
}

// Going back to "3d" removes the view_picture line, as that is the default, but leaves view_text=1
// in the file: the second setting is switched on along with "none" and not switched off again.
// Asked for by its own name, view_text is refused, as the table of changes above shows.
TEST_F(SettingsFile, TextOnlyViewAlsoTurnsOnTheTextView) {
    change_setting("view_picture", "none");
    EXPECT_EQ(content(), "view_picture=none\nview_text=1\n");
    change_setting("view_picture", "3d");
    EXPECT_EQ(content(), "view_text=1\n");
}

// A file that is there but cannot be read must not be replaced by one that holds only the change:
// the player's other settings would be lost.
TEST_F(SettingsFile, ARewriteIsNeverWrittenThroughALink) {
    put("settings.txt", "renderer=dx11\n");
    put("outside", "keep me");
    std::error_code error;
    // The link takes the name settings.txt.new before the rewrite. Were it followed, the new
    // settings would land in "outside".
    fs::create_symlink(folder / "outside", folder / "settings.txt.new", error);
    // Making symbolic links can need a special right on Windows, so a failure here skips the test.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    write_setting("renderer", "dx12", "auto");
    EXPECT_EQ(content("outside"), "keep me");
    EXPECT_EQ(content(), "renderer=dx12\n");
}

TEST_F(SettingsFile, UnreadableFileIsLeftAlone) {
    // A folder under the file's name: it exists and no file of that name can be read.
    fs::create_directories(folder / "settings.txt");
    change_setting("renderer", "dx12");
    EXPECT_TRUE(fs::is_directory(folder / "settings.txt"));
    EXPECT_FALSE(fs::exists(folder / "settings.txt.new"));
    // Reading falls back to the defaults instead of failing.
    EXPECT_EQ(options(), options_with("windowed", "auto", "auto", "3d", "0"));
}

// The saved password never reaches the log a player sends to support: the settings module is the
// only code that names the file, it only ever deletes it, and nothing it does writes a log line
// holding what the file held.
TEST_F(SettingsFile, TheSavedPasswordNeverReachesTheLog) {
    std::vector<std::string> lines;
    // The sink gets a view, so each line is copied to be looked at later.
    set_log_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    const std::string secret = "hunter2-\xc3\xa9-secret";
    put("password.dat", secret);
    put("settings.txt", "save_password=1\n");
    // Reads the options, then takes both ways through the password setting, so that anything
    // logged on the way is caught.
    options();
    change_setting("save_password", "1");
    change_setting("save_password", "0");
    // Has to come before the end of the test: the sink holds a reference to the local vector of
    // lines.
    set_log_sink({});
    EXPECT_FALSE(fs::exists(folder / "password.dat"));
    // Looks only for the plain ASCII beginning of the secret, so a line that wrote its accented
    // letter in another encoding is still found.
    for (const std::string& line : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;

    std::vector<std::string> naming;
    for (const char* tree : {"src", "tools"}) {
        // Walks the real source tree, so the test needs the sources at the place
        // TORVALE_SOURCE_DIR names when it runs.
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(fs::path(TORVALE_SOURCE_DIR) / tree)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string code; std::getline(in, code);) {
                // Comments may name the file. Without "//" find gives npos, and substr then keeps
                // the whole line.
                code = code.substr(0, code.find("//"));
                if (code.find("password.dat") != std::string::npos)
                    naming.push_back(fs::relative(entry.path(), TORVALE_SOURCE_DIR).generic_string());
            }
        }
    }
    // One entry is added per matching line, not per file, so a second line naming the file fails
    // the test even inside settings.cpp. Paths are compared with forward slashes on every
    // platform.
    EXPECT_EQ(naming, std::vector<std::string>{"src/launcher/bridge/settings.cpp"});
}
