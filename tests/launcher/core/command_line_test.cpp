/*
 * Checks the functions that read the launcher's command line, pick its mode and lay out its
 * folders. argument_tail first cuts off the program name; option_value, option_values and
 * choose_mode then search the remaining text without splitting it into arguments, so quotes have
 * no meaning there and a match inside a longer word counts. The other tests cover site addresses
 * and the folder globals that set_folder_layout fills from two base folders.
 */
#include "launcher/core/command_line.h"

#include "launcher/core/folders.h"

#include <gtest/gtest.h>
#include <string>

// A name that starts with a quote ends at the next quote, any other at the first blank. In the
// first row the name ends after "Torvale.exe", the two blanks are skipped and "--here" is left.
TEST(ArgumentTail, CutsTheProgramNameAndTheBlanksAfterIt) {
    const struct {
        const wchar_t* command_line;
        const wchar_t* tail;
    } cases[] = {
        {L"\"C:\\Program Files\\Torvale.exe\"  --here", L"--here"},
        {L"C:\\Torvale.exe --site=http://x/ --here", L"--site=http://x/ --here"},
        {L"C:\\Torvale.exe", L""},
        {L"\"C:\\My Games\\Torvale.exe\"", L""},
        // An unclosed quote runs to the end: everything is the name.
        {L"\"C:\\a b\\Torvale.exe --here", L""},
        // Only blanks are skipped; a tab belongs to the tail.
        {L"Torvale.exe \t--here", L"\t--here"},
        // A quote inside an unquoted name does not end it.
        {L"C:\\x\"y.exe --uninstall", L"--uninstall"},
        // The quoted name needs no blank after it.
        {L"\"C:\\Torvale.exe\"--here", L"--here"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(argument_tail(c.command_line), c.tail) << c.command_line;
}

// The name is given with its "=", and the value starts right behind it. A missing option and one
// without a value both give an empty text, so the result does not tell them apart. A value cannot
// hold a blank: "a b" in quotes is cut to the opening quote and the "a".
TEST(OptionValue, RunsToTheNextBlankAndIgnoresQuotes) {
    const struct {
        const wchar_t* tail;
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"--site=http://127.0.0.1:8080/play --here", L"--site=", L"http://127.0.0.1:8080/play"},
        {L"--here --site=https://a/", L"--site=", L"https://a/"},
        {L"--site= --here", L"--site=", L""},
        {L"--here --site=", L"--site=", L""},
        {L"--here", L"--site=", L""},
        {L"--site=\"a b\"", L"--site=", L"\"a"},
        // The first occurrence counts, even inside a longer word.
        {L"x--site=one --site=two", L"--site=", L"one"},
        {L"--finish-uninstall=1234", L"--finish-uninstall=", L"1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(option_value(c.tail, c.name), c.value) << c.tail;
}

TEST(SiteAddress, AppendsTheClosingSlashOnlyWhenMissing) {
    EXPECT_EQ(site_address(L"http://127.0.0.1:8080/play"), "http://127.0.0.1:8080/play/");
    EXPECT_EQ(site_address(L"http://127.0.0.1:8080/play/"), "http://127.0.0.1:8080/play/");
    // The address becomes UTF-8, with the host name's letters kept as they are: U+00FC turns into
    // the two bytes C3 BC.
    EXPECT_EQ(site_address(L"https://m\u00fcnchen.example/"), "https://m\xc3\xbcnchen.example/");
}

// Empty values are left out: the four occurrences in the first line give three addresses.
TEST(OptionValues, TakesEveryOccurrenceInOrder) {
    EXPECT_EQ(option_values(L"--site=http://a/ --here --site=http://b/ --site= --site=c", L"--site="),
              (std::vector<std::wstring>{L"http://a/", L"http://b/", L"c"}));
    EXPECT_TRUE(option_values(L"--here", L"--site=").empty());
}

TEST(SiteAddresses, SplitsTheBuiltInListAtBlanks) {
    EXPECT_EQ(site_addresses("https://a/play/ https://b/"),
              (std::vector<std::string>{"https://a/play/", "https://b/"}));
    EXPECT_EQ(site_addresses("https://a/"), (std::vector<std::string>{"https://a/"}));
}

// Only the tail and the installed flag decide. "--version" wins over "--uninstall", and so does
// "--finish-uninstall=" with a value, in whichever order they stand. The installed flag matters
// once none of these is found: an empty tail means installation when it is false and normal when
// it is true, and "--here" gives normal either way.
TEST(ChooseMode, FirstTestThatHoldsWins) {
    const struct {
        const wchar_t* tail;
        bool installed;
        launcher_mode mode;
    } cases[] = {
        {L"--finish-uninstall=42 --uninstall", false, launcher_mode::finish_removal},
        {L"--uninstall --finish-uninstall=42", true, launcher_mode::finish_removal},
        // Without a value it is not finish removal, and it holds no "--uninstall" either.
        {L"--finish-uninstall=", false, launcher_mode::installation},
        {L"--finish-uninstall= --uninstall", true, launcher_mode::removal},
        {L"--uninstall", false, launcher_mode::removal},
        {L"", false, launcher_mode::installation},
        {L"--site=http://x/", false, launcher_mode::installation},
        {L"--here", false, launcher_mode::normal},
        {L"x--herey", false, launcher_mode::normal},
        {L"", true, launcher_mode::normal},
        {L"--here", true, launcher_mode::normal},
        {L"--version", false, launcher_mode::version},
        {L"--uninstall --version", true, launcher_mode::version},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_mode(c.tail, c.installed), c.mode) << c.tail << " " << c.installed;
}

// The backslash stays so that a file name can be appended directly. A path without one gives an
// empty text, and a folder that already ends in one comes back unchanged.
TEST(FolderOf, KeepsTheLastBackslash) {
    EXPECT_EQ(folder_of(L"C:\\Users\\a b\\Torvale\\Torvale.exe"), L"C:\\Users\\a b\\Torvale\\");
    EXPECT_EQ(folder_of(L"C:\\Torvale\\"), L"C:\\Torvale\\");
    EXPECT_EQ(folder_of(L"Torvale.exe"), L"");
    EXPECT_EQ(folder_of(L""), L"");
}

TEST(FolderLayout, HangsEverythingOffTheTwoBases) {
    // The bases are given without a closing backslash. The call writes globals that keep these
    // values after the test.
    set_folder_layout(L"C:\\Users\\p\\AppData\\Local\\Programs", L"C:\\Users\\p\\AppData\\Roaming");
    EXPECT_EQ(install_folder, L"C:\\Users\\p\\AppData\\Local\\Programs\\Torvale\\");
    EXPECT_EQ(game_folder, install_folder + L"game\\");
    EXPECT_EQ(page_folder, install_folder + L"launcher\\");
    // The only folder here without a closing backslash, so a name cannot simply be appended to it.
    EXPECT_EQ(web_data_folder, install_folder + L"launcher_data");
    EXPECT_EQ(player_data_folder, L"C:\\Users\\p\\AppData\\Roaming\\Torvale\\");
    // The log lies in the installation, which the removal deletes whole, and the player's data
    // (which the removal keeps) lies elsewhere.
    EXPECT_EQ(log_folder, install_folder + L"logs\\");
}
