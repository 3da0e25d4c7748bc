// The page host's own work: the page's files on disk, and the two guards that keep the web view
// on the page. The opener of outside addresses is a recorder here, so no browser is started.

#include "launcher/webview/page_host.h"

#include "launcher/webview/page_address.h"
#include "launcher/webview/page_files.h"
#include "launcher/win32/com_object.h"
#include "scratch.h"
#include "web_view_args_win.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the page writer against a scratch folder and calls the navigation and new-window handlers
// directly with hand-made argument objects. Each handler case points the open_outside hook at the
// recorder and clears the shared vector below, so what it holds afterwards comes from that one
// call. The verdict is then read from two places: the flag left on the arguments and the addresses
// recorded.
std::vector<std::wstring> opened;

void record_opened(std::wstring_view address) {
    opened.emplace_back(address);
}

namespace fs = std::filesystem;

// Walks page_file_table, so it proves that each listed file is there; a file the table does not
// list goes unnoticed, which lets extra.txt stand beside them in the second check.
void expect_page_files_in(const fs::path& folder) {
    for (const page_file& file : page_file_table) {
        std::wstring relative(file.path);
        const fs::path path = folder / fs::path(relative);
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(fs::is_regular_file(path));
        const std::string bytes = scratch::read(path);
        // The sizes must agree before memcmp, which reads bytes.size() bytes from both sides; the
        // ASSERT leaves the helper on a mismatch.
        ASSERT_EQ(bytes.size(), file.bytes.size());
        EXPECT_EQ(std::memcmp(bytes.data(), file.bytes.data(), bytes.size()), 0);
    }
}

TEST(WritePageFiles, WritesEveryFileWithItsFoldersAndRewritesOnlyItsOwn) {
    const fs::path folder = scratch::folder("page");
    const std::wstring page_folder = folder.wstring() + L"\\";
    write_page_files(page_folder);
    expect_page_files_in(folder);

    // A later start: a changed page file is written anew, a file of someone else's stays.
    std::ofstream(folder / "launcher.js", std::ios::binary | std::ios::trunc) << "changed";
    std::ofstream(folder / "fonts" / "extra.txt", std::ios::binary) << "mine";
    fs::remove_all(folder / "sprites");
    write_page_files(page_folder);
    expect_page_files_in(folder);
    EXPECT_EQ(scratch::read(folder / "fonts" / "extra.txt"), "mine");
}

std::string narrow(const wchar_t* text) {
    if (!text) return "(no address)";
    const std::wstring wide = text;
    return std::string(wide.begin(), wide.end());
}

struct navigation_case {
    const wchar_t* uri;
    bool stays;  // the navigation goes ahead and nothing is handed to the browser
};

TEST(NavigationHandler, LetsOnlyThePagesOwnOriginThrough) {
    // The rows pin down an exact match on scheme, host and the slash after it: the same host with
    // no slash, with port 8443 or in capitals must be cancelled and handed to the browser.
    const navigation_case cases[] = {
        {page_address, true},
        {L"https://launcher.torvale.example/fonts/plex.woff2", true},
        {L"https://launcher.torvale.example/?from=https://elsewhere.example/", true},
        {nullptr, true},  // no address to judge
        // The host's marker inside someone else's address.
        {L"https://elsewhere.example/?x=://launcher.torvale.example/", false},
        {L"https://elsewhere.example/launcher.torvale.example/index.html", false},
        {L"https://launcher.torvale.example.elsewhere.example/index.html", false},
        {L"https://launcher.torvale.example@elsewhere.example/index.html", false},
        {L"https://launcher.torvale.example:8443/index.html", false},
        {L"https://launcher.torvale.example", false},
        {L"http://launcher.torvale.example/index.html", false},
        {L"HTTPS://LAUNCHER.TORVALE.EXAMPLE/index.html", false},
        {L"file:///C:/Windows/win.ini", false},
        {L"mailto:someone@elsewhere.example", false},
        {L"https://elsewhere.example/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.uri));
        page_host_state().hooks.open_outside = record_opened;
        opened.clear();
        const auto args = make_com<navigation_args>(c.uri);
        EXPECT_EQ(navigation_handler(nullptr, args.get()), S_OK);
        // Starts as TRUE so that a getter which wrote nothing would fail the rows that are meant
        // to stay.
        BOOL cancelled = TRUE;
        args->get_Cancel(&cancelled);
        EXPECT_EQ(!cancelled, c.stays);
        // The null address sits in a row that stays, so the other branch never builds a string
        // from null.
        if (c.stays)
            EXPECT_TRUE(opened.empty());
        else
            EXPECT_EQ(opened, std::vector<std::wstring>{c.uri});
    }
}

TEST(NewWindowHandler, NeverOpensAWindowAndHandsTheAddressToTheBrowser) {
    // The page's own address is in the list too: a new window for it goes to the browser, although
    // a navigation to it would stay.
    for (const wchar_t* uri : {L"https://elsewhere.example/news", L"http://elsewhere.example/",
                               L"mailto:a@b.example", page_address}) {
        SCOPED_TRACE(narrow(uri));
        page_host_state().hooks.open_outside = record_opened;
        opened.clear();
        const auto args = make_com<new_window_args>(uri);
        EXPECT_EQ(new_window_handler(nullptr, args.get()), S_OK);
        BOOL handled = FALSE;
        args->get_Handled(&handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(opened, std::vector<std::wstring>{uri});
    }
    // The hook set in the loop is still in place, so an unwanted hand-over of the missing address
    // would be recorded here.
    opened.clear();
    const auto without_address = make_com<new_window_args>(nullptr);
    EXPECT_EQ(new_window_handler(nullptr, without_address.get()), S_OK);
    BOOL handled = FALSE;
    without_address->get_Handled(&handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
