// The window thread's side of the page bridge, in a real window: page messages posted from any
// thread, the records they leave, what reaches the page and when, and what each page word does.

#include "launcher/window/window.h"

#include "fake_controller.h"
#include "fake_web_view.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/core/folders.h"
#include "launcher/webview/page_host.h"
#include "launcher/window/page_words.h"
#include "launcher/window/window_records.h"
#include "scratch.h"
#include "start_record.h"
#include "window_pump_win.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t page[] = L"https://launcher.torvale.example/index.html";

std::wstring wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        window_state() = window_records{};
        page_host_state() = page_host_records{};
        // Nothing answers on this port, so a run or a probe ends at once.
        site_base_url = "http://127.0.0.1:9/";
        const fs::path data = scratch::work() / "player";
        fs::remove_all(data);
        player_data_folder = scratch::folder_text(data);
        const fs::path game = scratch::work() / "game";
        fs::remove_all(game);
        fs::create_directories(game);
        game_folder = scratch::folder_text(game);

        ASSERT_TRUE(create_main_window(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE));
        view = make_com<fake_web_view>();
        page_host_state().web_view = view;
        controller = make_com<fake_controller>(main_window);
        page_host_state().web_controller = controller;
        pump();
    }

    void TearDown() override {
        page_host_state().web_view.reset();
        if (IsWindow(main_window)) DestroyWindow(main_window);
        pump();
    }

    // The page says `word`, from the launcher's own page unless told otherwise.
    void say(const std::wstring& word, const wchar_t* source = page, bool is_string = true) {
        const com_ptr<ICoreWebView2WebMessageReceivedEventArgs> args =
            make_com<fake_word>(source, word, is_string);
        EXPECT_EQ(page_word_handler(page_host_state().web_view.get(), args.get()), S_OK);
    }

    const std::vector<std::wstring>& posted() const {
        return static_cast<fake_web_view*>(view.get())->posted;
    }

    const fake_controller& controls() const { return *static_cast<fake_controller*>(controller.get()); }

    // The window is closed after the word's handler has returned, its controller first.
    void expect_closed_after_the_handler() {
        EXPECT_TRUE(IsWindow(main_window));
        EXPECT_FALSE(controls().closed);
        pump();
        EXPECT_FALSE(IsWindow(main_window));
        EXPECT_TRUE(controls().closed);
        EXPECT_TRUE(controls().parent_alive_at_close);
        EXPECT_FALSE(page_host_state().web_controller);
        EXPECT_FALSE(page_host_state().web_view);
    }

    com_ptr<ICoreWebView2> view;
    com_ptr<ICoreWebView2Controller> controller;
};

}  // namespace

TEST_F(Window, SizeFromTheSystemDpiCentredInTheWorkArea) {
    const int dpi = static_cast<int>(GetDpiForSystem());
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT rect{};
    GetWindowRect(main_window, &rect);
    const int width = MulDiv(1100, dpi, 96);
    const int height = MulDiv(680, dpi, 96);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
    EXPECT_EQ(rect.left, area.left + (area.right - area.left - width) / 2);
    EXPECT_EQ(rect.top, area.top + (area.bottom - area.top - height) / 2);

    wchar_t title[64] = {};
    GetWindowTextW(main_window, title, 64);
    EXPECT_STREQ(title, L"Torvale");
    EXPECT_EQ(GetWindowLongW(main_window, GWL_STYLE) &
                  (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX),
              WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
}

TEST_F(Window, BeforeReadyOnlyTheNewestStateNotesAndBuildSurviveAndAreReplayed) {
    const std::wstring notes = wide(notes_message(R"([{"title":"First light","items":[]}])"));
    // Posted from another thread, as the update worker does.
    std::thread([] {
        post_page_message(state_message({state_word::checking, "Looking for updates", 0, 0}));
        post_page_message(notes_message(R"([{"title":"First light","items":[]}])"));
        post_page_message(build_message("0.3.1"));
        post_page_message(state_message({state_word::ready, "Ready to play", 1, 1}));
    }).join();
    pump();
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(window_state().can_play);
    EXPECT_FALSE(window_state().update_busy);
    EXPECT_EQ(wide(window_state().last_notes_message), notes);

    say(L"ready");
    ASSERT_TRUE(pump_until([&] { return posted().size() >= 5; }));
    EXPECT_TRUE(window_state().page_ready);
    EXPECT_EQ(posted()[0], L"{\"t\":\"hello\",\"launcher\":\"1.0.0-alpha.1+1692\"}");
    EXPECT_EQ(posted()[1], notes);
    // The version came before the page was ready for it, and a run says it only once.
    EXPECT_EQ(posted()[2], L"{\"t\":\"build\",\"build\":\"0.3.1\"}");
    EXPECT_EQ(posted()[3], wide(state_message({state_word::ready, "Ready to play", 1, 1})));
    EXPECT_EQ(posted()[4].substr(0, 15), L"{\"t\":\"options\",");
    // The handshake's status probe answers too: nothing listens on the site's port.
    EXPECT_TRUE(pump_until([&] { return posted().size() == 6; }));
    EXPECT_EQ(posted().back(), L"{\"t\":\"status\",\"status\":null}");

    // From now on every message reaches the page, the build message too.
    post_page_message(build_message("0.3.2"));
    pump();
    EXPECT_EQ(posted().back(), L"{\"t\":\"build\",\"build\":\"0.3.2\"}");
}

TEST_F(Window, AReplayNeverUndoesTheFinalStateWaitingBeforeIt) {
    post_page_message(notes_message("[]"));
    post_page_message(state_message({state_word::updating, "Fetching the game's files", 1, 9}));
    pump();
    // The run's last messages wait in the window's queue when the page says "ready".
    post_page_message(build_message("0.3.1"));
    post_page_message(state_message({state_word::ready, "Ready to play", 1, 1}));
    say(L"ready");
    ASSERT_TRUE(pump_until([&] { return posted().size() >= 7; }));
    EXPECT_TRUE(window_state().can_play);
    EXPECT_FALSE(window_state().update_busy);
    const std::wstring ready = wide(state_message({state_word::ready, "Ready to play", 1, 1}));
    EXPECT_EQ(wide(window_state().last_state_message), ready);
    // The page sees the final state, then the handshake, whose replay is that final state too.
    EXPECT_EQ(posted()[0], L"{\"t\":\"build\",\"build\":\"0.3.1\"}");
    EXPECT_EQ(posted()[1], ready);
    EXPECT_EQ(posted()[2].substr(0, 12), L"{\"t\":\"hello\"");
    EXPECT_EQ(posted()[3], wide(notes_message("[]")));
    EXPECT_EQ(posted()[4], L"{\"t\":\"build\",\"build\":\"0.3.1\"}");
    EXPECT_EQ(posted()[5], ready);
    EXPECT_EQ(posted()[6].substr(0, 15), L"{\"t\":\"options\",");

    // Play works, and so does "retry" once the game could not be started.
    say(L"play");
    pump();
    EXPECT_FALSE(window_state().can_play);
    EXPECT_FALSE(window_state().update_busy);
    say(L"retry");
    EXPECT_TRUE(window_state().update_busy);
    EXPECT_TRUE(pump_until([] { return !window_state().update_busy; }));
}

TEST_F(Window, ForgedNotesDoNotEndTheUpdate) {
    post_page_message(state_message({state_word::updating, "Fetching the game's files", 1, 9}));
    post_page_message(notes_message(R"([{"t":"state","state":"ready"}])"));
    pump();
    EXPECT_TRUE(window_state().update_busy);
    EXPECT_FALSE(window_state().can_play);
}

TEST_F(Window, ALookPostedByAnyoneElseCarriesNothing) {
    say(L"ready");
    ASSERT_TRUE(pump_until([&] { return posted().size() == 3; }));  // hello, options, status
    // Another process can post the window's message with whatever parameters it likes: a text of
    // its own making at an address it chose, or an address that holds nothing at all.
    static const std::u16string forged = state_message({state_word::ready, "Ready to play", 1, 1});
    post_page_message(state_message({state_word::updating, "Fetching the game's files", 1, 9}));
    PostMessageW(main_window, WM_PAGE_MESSAGE, 1, reinterpret_cast<LPARAM>(&forged));
    PostMessageW(main_window, WM_PAGE_MESSAGE, 0, 0x10);
    std::thread([] {
        for (int i = 0; i < 50; ++i) post_page_message(build_message(std::to_string(i)));
    }).join();
    PostMessageW(main_window, WM_PAGE_MESSAGE, 0, 0x10);
    pump();
    EXPECT_TRUE(window_state().update_busy);
    EXPECT_FALSE(window_state().can_play);
    ASSERT_EQ(posted().size(), 3u + 1u + 50u);
    EXPECT_EQ(posted()[3], wide(state_message({state_word::updating, "Fetching the game's files", 1, 9})));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(posted()[4 + i], wide(build_message(std::to_string(i))));
}

// The launcher swap is asked for through the window's own queue: a WM_REPLACE_LAUNCHER that any
// other process posts finds nothing there and swaps nothing, whatever lies beside the launcher.
TEST_F(Window, ASwapPostedByAnyoneElseMovesNothing) {
    const fs::path running(module_path());
    fs::path planted = running;
    planted += ".new";
    scratch::write(planted, "MZ planted beside the running launcher");
    window_state().update_busy = true;
    PostMessageW(main_window, WM_REPLACE_LAUNCHER, 0, 0);
    PostMessageW(main_window, WM_REPLACE_LAUNCHER, 1, 0x10);
    pump();
    EXPECT_TRUE(IsWindow(main_window));
    EXPECT_EQ(scratch::read(planted), "MZ planted beside the running launcher");
    fs::path old = running;
    old += ".old";
    EXPECT_FALSE(scratch::exists(old));
    EXPECT_TRUE(window_state().update_busy);
    fs::remove(planted);
}

TEST_F(Window, WordsFromAnyOtherDocumentOrNotTextAreIgnored) {
    for (const wchar_t* source :
         {L"https://evil.example/index.html", L"https://launcher.torvale.example.evil.example/",
          L"http://launcher.torvale.example/index.html",
          L"https://evil.example/?https://launcher.torvale.example/", L""}) {
        say(L"ready", source);
        say(L"set:renderer=dx11", source);
    }
    say(L"ready", page, false);
    pump();
    EXPECT_FALSE(window_state().page_ready);
    EXPECT_TRUE(posted().empty());
    EXPECT_FALSE(fs::exists(scratch::work() / "player" / "settings.txt"));
}

TEST_F(Window, SettingWordsChangeTheFileAndAnswerNothing) {
    say(L"set:renderer=dx11");
    say(L"set:resolution");
    say(L"set:=auto");
    say(L"set:renderer=DX12");
    pump();
    EXPECT_EQ(scratch::read(scratch::work() / "player" / "settings.txt"), "renderer=dx11\n");
    EXPECT_TRUE(posted().empty());
}

TEST_F(Window, PlayOnlyWhenAllowedAndSaysSoWhenTheGameIsMissing) {
    post_page_message(state_message({state_word::updating, "x", 0, 0}));
    say(L"ready");
    pump();
    const std::size_t before = posted().size();
    say(L"play");  // still updating
    pump();
    EXPECT_TRUE(IsWindow(main_window));
    EXPECT_EQ(posted().size(), before);

    post_page_message(state_message({state_word::ready, "Ready to play", 1, 1}));
    pump();
    ASSERT_TRUE(window_state().can_play);
    say(L"Play");
    say(L"play");  // no torvale3d.exe in the game folder
    pump();
    EXPECT_TRUE(IsWindow(main_window));
    EXPECT_FALSE(window_state().can_play);
    EXPECT_EQ(posted().back(), L"{\"t\":\"state\",\"state\":\"failed\",\"doing\":\"The game could "
                               L"not be started.\",\"done\":0,\"total\":0}");
}

TEST_F(Window, PlayStartsTheGameAndClosesTheWindow) {
    fs::copy_file(start_record::program(), scratch::work() / "game" / "torvale3d.exe");
    post_page_message(state_message({state_word::offline, "x", 0, 0}));
    pump();
    say(L"play");
    expect_closed_after_the_handler();
    const fs::path record = scratch::work() / "game" / "started.txt";
    ASSERT_TRUE(pump_until([&] { return fs::exists(record); }));
    const std::string started = scratch::read(record);
    EXPECT_NE(started.find("torvale3d.exe\" \n"), std::string::npos) << started;
}

TEST_F(Window, WindowWords) {
    say(L"minimize");
    pump();
    EXPECT_FALSE(IsIconic(main_window));
    say(L"minimise");
    pump();
    EXPECT_TRUE(IsIconic(main_window));
    say(L"Close");
    pump();
    EXPECT_TRUE(IsWindow(main_window));
    say(L"close");
    expect_closed_after_the_handler();
}

TEST_F(Window, AltF4ClosesTheControllerBeforeTheWindow) {
    PostMessageW(main_window, WM_CLOSE, 0, 0);
    expect_closed_after_the_handler();
}

TEST_F(Window, TheControllerHearsOfMovesAndFollowsAChangeOfScale) {
    RECT before{};
    GetWindowRect(main_window, &before);
    SetWindowPos(main_window, nullptr, before.left + 30, before.top + 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    EXPECT_GE(controls().moves_heard, 1);

    // Wine has one scale: the system's message is sent by hand, with the rectangle it suggests
    // for a screen at 150 %.
    const int moves = controls().moves_heard;
    RECT suggested{before.left + 10, before.top + 10, before.left + 10 + 1650, before.top + 10 + 1020};
    SendMessageW(main_window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    pump();
    RECT after{};
    GetWindowRect(main_window, &after);
    EXPECT_TRUE(EqualRect(&after, &suggested));
    RECT client{};
    GetClientRect(main_window, &client);
    EXPECT_EQ(client.right - client.left, 1650);
    EXPECT_TRUE(EqualRect(&controls().bounds, &client));
    EXPECT_GT(controls().moves_heard, moves);
}

TEST_F(Window, RetryStartsOneRunAtATime) {
    window_state().update_busy = true;
    say(L"retry");
    pump();
    EXPECT_TRUE(window_state().last_state_message.empty());

    window_state().update_busy = false;
    window_state().can_play = true;
    say(L"retry");
    EXPECT_TRUE(window_state().update_busy);
    EXPECT_FALSE(window_state().can_play);
    // The run finds no site and no game on disk, and says so.
    ASSERT_TRUE(pump_until([] { return !window_state().update_busy; }));
    EXPECT_EQ(window_state().last_state_message,
              u"{\"t\":\"state\",\"state\":\"failed\",\"doing\":\"The world "
              u"could not be reached.\",\"done\":0,\"total\":0}");
}
