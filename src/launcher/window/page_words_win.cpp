#include "launcher/window/page_words.h"

#include "common/log.h"
#include "common/proxy_login.h"
#include "common/text.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/bridge/page_word_table.h"
#include "launcher/bridge/settings.h"
#include "launcher/core/folders.h"
#include "launcher/core/game_start.h"
#include "launcher/core/saved_proxy_login.h"
#include "launcher/webview/page_address.h"
#include "launcher/webview/webview2.h"
#include "launcher/win32/task_text_win.h"
#include "launcher/window/later.h"
#include "launcher/window/outside_address.h"
#include "launcher/window/status_probe_thread.h"
#include "launcher/window/web_view_recovery.h"
#include "launcher/window/window.h"
#include "launcher/window/window_records.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// Only the launcher's own page may give orders: a document from anywhere else (a link followed
// inside the web view, an embedded frame) is not heard.
bool from_page(ICoreWebView2WebMessageReceivedEventArgs* args) {
    const task_text source = take_task_text([&](LPWSTR* out) { return args->get_Source(out); });
    return source && on_page_host(source.get());
}

std::optional<std::u16string> word_of(ICoreWebView2WebMessageReceivedEventArgs* args) {
    const task_text text = take_task_text([&](LPWSTR* out) { return args->TryGetWebMessageAsString(out); });
    if (!text) return std::nullopt;
    return to_u16string(text.get());
}

// The page has loaded (again): it gets everything it needs to show where the launcher stands.
void handshake() {
    window_state().page_ready = true;
    post_page_message(hello_message());
    post_page_replay();
    send_options(post_page_message);
    start_status_probe();
}

void play() {
    stop_rolling_check();
    if (start_game(game_folder)) {
        note_game_started();
        close_main_window();
    } else {
        post_state(post_page_message, state_word::failed, "The game could not be started.", 0, 0);
    }
}

void change_setting_for(std::u16string_view word) {
    if (const std::optional<setting_change> change = setting_from_word(word))
        change_setting(change->name, change->value);
}

// The login goes to the fetcher and, sealed, to the player's data folder, then a new run uses it.
// The page only sends it after a run ended asking for it; a run under way keeps its own.
void take_proxy_login(std::u16string_view word) {
    if (window_state().update_busy) return;
    const std::optional<std::string> given = login_from_word(word);
    if (!given || !set_proxy_login(*given)) return;
    const proxy_login login = current_proxy_login();
    run_later([login] {
        if (!save_proxy_login(saved_proxy_login_path(), login))
            log_line("proxy: the login could not be kept for the next start; it is used for this one");
        start_update_worker();
    });
}

void drag_window() {
    ReleaseCapture();
    SendMessageW(main_window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void act_on(std::u16string_view word) {
    switch (page_word_action(word, window_state().can_play)) {
    case page_action::none:
        break;
    case page_action::handshake:
        handshake();
        break;
    case page_action::play:
        run_later(play);
        break;
    case page_action::status:
        start_status_probe();
        break;
    case page_action::options:
        send_options(post_page_message);
        break;
    case page_action::support:
        open_outside_later(contact_page_address);
        break;
    case page_action::discord:
        open_outside_later(community_invite_address);
        break;
    case page_action::set_option:
        change_setting_for(word);
        break;
    case page_action::drag:
        run_later(drag_window);
        break;
    case page_action::retry:
        start_update_worker();
        break;
    case page_action::repair:
        start_update_worker(check_depth::every_byte);
        break;
    case page_action::close:
        run_later(close_main_window);
        break;
    case page_action::minimise:
        ShowWindow(main_window, SW_MINIMIZE);
        break;
    case page_action::proxy_login:
        take_proxy_login(word);
        break;
    case page_action::update_now:
        start_update_worker(check_depth::trust_record, true);
        break;
    }
}

}  // namespace

HRESULT page_word_handler(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    try {
        if (args == nullptr || !from_page(args)) return S_OK;
        if (const std::optional<std::u16string> word = word_of(args)) act_on(*word);
    } catch (...) {
        // Nothing may unwind into the web view; a word that failed half-way is simply dropped.
    }
    return S_OK;
}
