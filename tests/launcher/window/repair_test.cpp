// Repair and the rolling check, from the page's words to the files on disk: a damaged file that
// kept its mark is left by a plain start's check, found by the rolling check after "Ready" (the
// page leaves Ready and Play waits), and fetched again by "Repair game files".

#include "common/file_marks.h"
#include "digest.h"
#include "fake_controller.h"
#include "fake_web_view.h"
#include "launcher/core/folders.h"
#include "launcher/updater/proven_record.h"
#include "launcher/webview/page_host.h"
#include "launcher/window/page_words.h"
#include "launcher/window/window.h"
#include "launcher/window/window_records.h"
#include "scratch.h"
#include "test_site.h"
#include "web_view_args_win.h"
#include "window_pump_win.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t page[] = L"https://launcher.torvale.example/index.html";
const std::string game_bytes = "the game, as published";
const std::string data_bytes(200'000, 'd');
// An update run and its rolling check, over loopback under Wine.
constexpr std::chrono::seconds run_time(30);

std::string entry(const std::string& name, const std::string& bytes) {
    return "{\"name\":\"" + name + "\",\"sha256\":\"" + sha256_of(bytes) +
           "\",\"size\":" + std::to_string(bytes.size()) + ",\"path\":\"files/" + name + "\"}";
}

class Repair : public ::testing::Test {
protected:
    void SetUp() override {
        window_state() = window_records{};
        page_host_state() = page_host_records{};
        test_site::clear_files("repair/");
        test_site::put_file("repair/releases/files/torvale3d.exe", game_bytes);
        test_site::put_file("repair/releases/files/data.bin", data_bytes);
        test_site::put_file("repair/releases/manifest.json", "{\"version\":\"5\",\"windows\":{\"files\":[" +
                                                                 entry("torvale3d.exe", game_bytes) + "," +
                                                                 entry("data.bin", data_bytes) + "]}}");
        site_base_url = test_site::url("repair/");
        const fs::path data = scratch::work() / "player";
        fs::remove_all(data);
        player_data_folder = scratch::folder_text(data);
        game = scratch::folder("game");
        game_folder = scratch::folder_text(game);

        ASSERT_TRUE(create_main_window(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE));
        view = make_com<fake_web_view>();
        page_host_state().web_view = view;
        page_host_state().web_controller = make_com<fake_controller>(main_window);
        pump();
    }

    void TearDown() override {
        // The worker may still read: it must let go before the next case takes the folder.
        stop_rolling_check();
        pump_until([] { return !window_state().update_busy; }, run_time);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        page_host_state().web_view.reset();
        if (IsWindow(main_window)) DestroyWindow(main_window);
        pump();
    }

    void say(const std::wstring& word) {
        const com_ptr<ICoreWebView2WebMessageReceivedEventArgs> args = make_com<fake_word>(page, word);
        EXPECT_EQ(page_word_handler(page_host_state().web_view.get(), args.get()), S_OK);
    }

    const std::vector<std::wstring>& posted() const {
        return static_cast<fake_web_view*>(view.get())->posted;
    }

    bool posted_has(const std::wstring& part) const {
        return std::any_of(posted().begin(), posted().end(),
                           [&part](const std::wstring& m) { return m.find(part) != std::wstring::npos; });
    }

    // One run to the end, started by `word`.
    void run_to_end(const std::wstring& word) {
        say(word);
        ASSERT_TRUE(window_state().update_busy);
        ASSERT_TRUE(pump_until([] { return !window_state().update_busy; }, run_time));
    }

    // The rolling check behind a run that ended ready reads its share (data.bin, the first name and
    // more than a tenth of the bytes) and saves the record: only then may the test write it.
    void wait_for_the_rolling_share() {
        ASSERT_TRUE(
            pump_until([this] { return proven_record::load(game).cursor() == "data.bin"; }, run_time));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // data.bin damaged in place, with a record that still vouches for it as the file now stands:
    // what a disk that decays, or a tool that put the times back, leaves.
    void damage_unseen() {
        proven_record record = proven_record::load(game);
        ASSERT_EQ(record.entries().count("data.bin"), 1u);
        const proven_entry proven = record.entries().at("data.bin");
        std::string damaged = data_bytes;
        damaged[1000] = 'X';
        scratch::write(game / "data.bin", damaged);
        file_mark now;
        ASSERT_TRUE(mark_of(game / "data.bin", now));
        record.prove("data.bin", now, proven.sha256, std::max(now.written, now.changed) + 100'000'000);
        ASSERT_TRUE(record.save(game));
    }

    fs::path game;
    com_ptr<ICoreWebView2> view;
};

}  // namespace

TEST_F(Repair, RepairReadsWhatThePlainCheckTrusts) {
    run_to_end(L"retry");
    ASSERT_EQ(scratch::read(game / "data.bin"), data_bytes);
    wait_for_the_rolling_share();
    damage_unseen();

    window_state().can_play = true;
    run_to_end(L"repair");
    EXPECT_EQ(scratch::read(game / "data.bin"), data_bytes);
    EXPECT_NE(window_state().last_state_message.find(u"\"ready\""), std::u16string::npos);
}

TEST_F(Repair, TheRollingCheckFindsADamagedFileAfterReadyAndPlayWaits) {
    say(L"ready");  // the page is there: every page message is handed to it
    run_to_end(L"retry");
    wait_for_the_rolling_share();
    damage_unseen();
    proven_record record = proven_record::load(game);
    record.set_cursor("");  // data.bin is the first name: the next share reads it
    ASSERT_TRUE(record.save(game));

    window_state().can_play = true;
    say(L"retry");
    ASSERT_TRUE(pump_until([this] { return posted_has(L"Repairing a damaged game file"); }, run_time))
        << [this] {
               std::string all;
               for (const std::wstring& m : posted()) all += std::string(m.begin(), m.end()) + "\n";
               return all;
           }();
    ASSERT_TRUE(pump_until([] { return window_state().can_play; }, run_time));
    EXPECT_EQ(scratch::read(game / "data.bin"), data_bytes);
    // The page left Ready for an updating state, which keeps Play off, until the repair ended ready.
    const auto repairing = std::find_if(posted().begin(), posted().end(), [](const std::wstring& m) {
        return m.find(L"Repairing a damaged game file") != std::wstring::npos;
    });
    EXPECT_NE(repairing->find(L"\"state\":\"updating\""), std::wstring::npos)
        << std::string(repairing->begin(), repairing->end());
    const bool ready_before = std::any_of(posted().begin(), repairing, [](const std::wstring& m) {
        return m.find(L"\"state\":\"ready\"") != std::wstring::npos;
    });
    EXPECT_TRUE(ready_before) << "the damage was found after Ready";
    EXPECT_NE(posted().back().find(L"\"state\":\"ready\""), std::wstring::npos);
}
