/*
 * Checks the text rules behind an uninstall, without touching files or the registry: the quoted
 * command, the process id passed as an argument, and which folder may be deleted. The id is
 * written by finish_removal_arguments and read by finish_removal_process_id, so the two must agree
 * on decimal digits and on the full 32-bit range.
 */
#include "launcher/install/install_paths.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(install_paths, uninstall_command_quotes_a_path_with_blanks_as_one) {
    EXPECT_EQ(uninstall_command(L"C:\\Users\\Ann Lee\\App Data\\Programs\\Torvale\\"),
              L"\"C:\\Users\\Ann Lee\\App Data\\Programs\\Torvale\\Torvale.exe\" --uninstall");
}

TEST(install_paths, finish_removal_arguments_carry_the_id_in_decimal) {
    EXPECT_EQ(finish_removal_arguments(0), L"--finish-uninstall=0");
    EXPECT_EQ(finish_removal_arguments(4242), L"--finish-uninstall=4242");
    // The largest 32-bit id must be written as unsigned, not as -1.
    EXPECT_EQ(finish_removal_arguments(4294967295UL), L"--finish-uninstall=4294967295");
}

// Reading stops at the first character that is not a digit, so "77abc" is 77. A value has to begin
// with a digit: wcstoul alone would take "-5" and wrap it to 4294967291, where 0 is wanted.
TEST(install_paths, finish_removal_reads_the_leading_digits_of_its_value) {
    struct case_row {
        const wchar_t* value;
        unsigned long id;
    };
    const case_row cases[] = {
        {L"1234", 1234},
        {L"0", 0},
        {L"00042", 42},
        {L"77abc", 77},
        {L"12 --here", 12},
        {L"abc", 0},  // not a number: no process to wait for
        {L"-5", 0},
        {L"+5", 0},
        {L"", 0},
        {L"4294967295", 4294967295UL},
        {L"4294967296", 4294967295UL},  // too large: the largest id, as wcstoul gives on Windows
        {L"99999999999999999999999", 4294967295UL},
    };
    for (const case_row& row : cases) EXPECT_EQ(finish_removal_process_id(row.value), row.id) << row.value;
}

// The last folder must be exactly Torvale, closed by a backslash, and have at least one folder
// above it below the drive or share. So "Torvale2" and "Torvale\game" fail, and in
// "\\server\Torvale\" the name is the share itself.
TEST(install_paths, only_a_full_path_ending_in_the_game_folder_may_be_deleted) {
    struct case_row {
        const wchar_t* folder;
        bool deletable;
    };
    const case_row cases[] = {
        {L"C:\\Users\\ann\\AppData\\Local\\Programs\\Torvale\\", true},
        {L"d:\\x\\Torvale\\", true},
        {L"\\\\server\\share\\Torvale\\", true},
        // A layout whose base folder the system could not give: relative to the current drive.
        {L"\\Torvale\\", false},
        {L"Torvale\\", false},
        {L"C:Torvale\\", false},
        {L"C:\\Torvale\\", false},  // a drive's root is nobody's programs folder
        {L"\\\\server\\Torvale\\", false},
        {L"", false},
        {L"C:\\Users\\ann\\AppData\\Local\\Programs\\", false},
        {L"C:\\Users\\ann\\AppData\\Local\\Programs\\Torvale", false},
        {L"C:\\Users\\ann\\Torvale2\\", false},
        {L"C:\\Users\\ann\\Torvale\\game\\", false},
    };
    for (const case_row& row : cases)
        EXPECT_EQ(is_deletable_install_folder(row.folder), row.deletable) << row.folder;
}

}  // namespace
