#include "launcher/window/window.h"

#include "common/background_priority.h"
#include "common/log.h"
#include "common/never_destroyed.h"
#include "common/proxy_login.h"
#include "common/text.h"
#include "launcher/core/folders.h"
#include "launcher/core/release_trust.h"
#include "launcher/core/saved_proxy_login.h"
#include "launcher/updater/rolling_check.h"
#include "launcher/updater/update_worker.h"
#include "launcher/webview/page_host.h"
#include "launcher/window/later.h"
#include "launcher/window/launcher_swap.h"
#include "launcher/window/page_queue.h"
#include "launcher/window/web_view_recovery.h"
#include "launcher/window/window_records.h"

#include <dwmapi.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

HWND main_window = nullptr;

namespace {

constexpr int width_at_96_dpi = 1100;
constexpr int height_at_96_dpi = 680;
constexpr COLORREF background_colour = RGB(6, 11, 9);
constexpr DWORD corner_preference_attribute = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD round_corners = 2;                 // DWMWCP_ROUND

void fit_web_view(HWND window) {
    const com_ptr<ICoreWebView2Controller>& controller = page_host_state().web_controller;
    if (!controller) return;
    RECT client{};
    GetClientRect(window, &client);
    controller->put_Bounds(client);
}

// Popups the page opens (a select's list) are placed by the runtime from where it last heard the
// window was.
void tell_web_view_of_move() {
    const com_ptr<ICoreWebView2Controller>& controller = page_host_state().web_controller;
    if (controller) controller->NotifyParentWindowPositionChanged();
}

// The window is per-monitor aware: on a screen of another scale it takes the size the system
// suggests, so the page, which the web view draws at the new scale, still fills it.
void take_suggested_rectangle(HWND window, LPARAM lparam) {
    const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
    if (!suggested) return;
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Detached workers may still post while the process ends, so the queue is never destroyed.
page_queue& pending_page_messages() {
    static never_destroyed<page_queue> queue;
    return queue.get();
}

void show_page_message(const std::u16string& message) {
    const com_ptr<ICoreWebView2>& web_view = page_host_state().web_view;
    if (web_view && window_state().page_ready) web_view->PostWebMessageAsJson(to_wstring(message).c_str());
}

// The newest copies as they stand now, so a replay can never show the page an older state than a
// message handled before it; they were recorded when they first came.
void replay_to_page() {
    const window_records& records = window_state();
    if (!records.last_notes_message.empty()) show_page_message(records.last_notes_message);
    if (!records.last_build_message.empty()) show_page_message(records.last_build_message);
    if (!records.last_state_message.empty()) show_page_message(records.last_state_message);
}

// A wake-up may come from anyone and carries nothing: it only makes the window read its own
// queue, to the end, in the order the entries were posted.
void handle_page_messages() {
    while (std::optional<queued_page_message> entry = pending_page_messages().pop()) {
        switch (entry->what) {
        case queued_page_message::kind::replay:
            replay_to_page();
            break;
        case queued_page_message::kind::replace_launcher:
            replace_launcher(entry->launcher_sha256);
            break;
        case queued_page_message::kind::message:
            record_page_message(window_state(), entry->text);
            show_page_message(entry->text);
            start_game_if_run_over_without_page();
            break;
        }
    }
}

void post_entry(queued_page_message entry, UINT wake_up = WM_PAGE_MESSAGE) {
    // Without a window nobody would ever read the queue.
    if (main_window == nullptr) return;
    pending_page_messages().push(std::move(entry));
    // A wake-up that cannot be posted (the window is gone) leaves the entry for the next one.
    PostMessageW(main_window, wake_up, 0, 0);
}

update_context current_update_context() {
    update_context context;
    context.site_base_url = site_base_url;
    context.next_sites = next_site_base_urls;
    context.game_folder = game_folder;
    context.launcher_path = module_path();
    context.post = post_page_message;
    context.keys = trusted_release_keys;
    context.serial_floor = release_serial_floor;
    // The run has posted the wait's words to the page; this thread has nothing else to do.
    context.wait = [](std::uint32_t wait_ms, const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    };
    return context;
}

// One thread at a time works in the game folder: a run, with the rolling check behind it. A new run
// raises the stop and waits here for the check to let go, which it does at its next piece.
std::mutex& folder_work() {
    static never_destroyed<std::mutex> work;
    return work.get();
}
std::atomic<bool> rolling_stop{false};

// After a run ended ready: the next share of the rolling check, at low priority, and a damaged
// file fetched again as an update fetches it, the page leaving "Ready" for it. The thread ends
// with it, so its lowered priority goes with it.
void roll_after_ready(const update_context& context) {
    lower_this_thread_priority();
    const rolling_outcome outcome = roll_check(context.game_folder, rolling_stop);
    if (outcome.damaged.empty() || rolling_stop.load()) return;
    post_state(context.post, state_word::updating, "Repairing a damaged game file", 0, 0);
    // The record no longer vouches for the damaged files: the run reads them and fetches them again.
    update_worker(context);
}

// A login the proxy refused is dropped from the fetcher and the player's folder: the page asks
// for it again, and no later run or start sends it once more.
void forget_refused_proxy_login(const update_result& result) {
    if (proxy_refusal_in(result.failure) != proxy_refusal::login_refused) return;
    forget_proxy_login();
    if (!forget_saved_proxy_login(saved_proxy_login_path()))
        log_line("proxy: the refused login could not be deleted from the player's folder");
}

// The update worker's thread: the run, then the swap it may ask for, which only the window thread
// may do. The request waits in the window's queue behind the run's last page message, so the swap
// (and a new run after a failed one) can only come once this run is over.
void run_update_for_window(const update_context& context) {
    const std::lock_guard<std::mutex> working(folder_work());
    rolling_stop = false;
    const update_result result = update_worker(context);
    forget_refused_proxy_login(result);
    if (result.end == update_end::ready) {
        roll_after_ready(context);
        return;
    }
    if (result.end != update_end::new_launcher) return;
    queued_page_message request;
    request.what = queued_page_message::kind::replace_launcher;
    request.launcher_sha256 = result.launcher_sha256;
    post_entry(std::move(request), WM_REPLACE_LAUNCHER);
}

LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        close_main_window();
        return 0;
    case WM_DESTROY:
        // Whoever destroyed the window without close_main_window: the controller goes while its
        // parent still exists.
        release_web_view();
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        fit_web_view(window);
        return 0;
    case WM_MOVE:
        tell_web_view_of_move();
        return 0;
    case WM_DPICHANGED:
        take_suggested_rectangle(window, lparam);
        return 0;
    case WM_TIMER:
        if (wparam == page_ready_timer) page_ready_time_up();
        return 0;
    case WM_RUN_LATER:
        run_pending_tasks();
        return 0;
    case WM_PAGE_MESSAGE:
        handle_page_messages();
        return 0;
    case WM_REPLACE_LAUNCHER:
        // Only a wake-up, like WM_PAGE_MESSAGE: any process can post it, and what it may start
        // is what this window's own queue holds.
        handle_page_messages();
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return handle_message(window, message, wparam, lparam);
    } catch (...) {
        // Nothing may unwind into the system's dispatcher; a message that failed is dropped.
        return 0;
    }
}

bool create_main_window(HINSTANCE instance, int show) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = CreateSolidBrush(background_colour);
    window_class.lpszClassName = window_class_name;
    RegisterClassW(&window_class);

    const UINT dpi = GetDpiForSystem();
    const int width = MulDiv(width_at_96_dpi, static_cast<int>(dpi), 96);
    const int height = MulDiv(height_at_96_dpi, static_cast<int>(dpi), 96);
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;

    main_window = CreateWindowExW(0, window_class_name, L"Torvale", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                                  left, top, width, height, nullptr, nullptr, instance, nullptr);
    if (main_window == nullptr) return false;
    const DWORD corners = round_corners;
    DwmSetWindowAttribute(main_window, corner_preference_attribute, &corners, sizeof corners);
    ShowWindow(main_window, show);
    return true;
}

void close_main_window() {
    release_web_view();
    if (main_window != nullptr) DestroyWindow(main_window);
}

void post_page_message(std::u16string message) {
    queued_page_message entry;
    entry.text = std::move(message);
    post_entry(std::move(entry));
}

void post_page_replay() {
    queued_page_message entry;
    entry.what = queued_page_message::kind::replay;
    post_entry(std::move(entry));
}

void stop_rolling_check() {
    rolling_stop = true;
}

void start_update_worker(check_depth depth, bool metered_allowed) {
    window_records& records = window_state();
    if (records.update_busy) return;
    update_context context = current_update_context();
    context.depth = depth;
    context.metered_allowed = metered_allowed;
    stop_rolling_check();
    try {
        std::thread(run_update_for_window, std::move(context)).detach();
    } catch (const std::system_error&) {
        // No thread: the flags stay as they were, so "retry" can try again, and the page is told
        // nothing it would have to take back.
        return;
    }
    records.update_busy = true;
    records.can_play = false;
}
