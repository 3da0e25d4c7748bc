// The entry point. One executable is the installer, the remover and the everyday launcher; the
// command line and where it runs from decide which.

#include "launcher/app/launcher.h"

#include "common/log.h"
#include "common/log_file.h"
#include "common/text.h"
#include "launcher/app/answering_wait.h"
#include "launcher/app/web_view_offer.h"
#include "launcher/core/command_line.h"
#include "launcher/core/folders.h"
#include "launcher/core/game_start.h"
#include "launcher/core/release_trust.h"
#include "launcher/core/saved_proxy_login.h"
#include "launcher/core/version.h"
#include "launcher/install/finish_removal.h"
#include "launcher/install/install.h"
#include "launcher/install/install_paths.h"
#include "launcher/install/removal.h"
#include "launcher/updater/update_worker.h"
#include "launcher/webview/page_host.h"
#include "launcher/webview/webview2_loader_win.h"
#include "launcher/win32/com_apartment_win.h"
#include "launcher/window/later.h"
#include "launcher/window/page_words.h"
#include "launcher/window/single_launcher.h"
#include "launcher/window/web_view_recovery.h"
#include "launcher/window/window.h"
#include "launcher/window/window_records.h"

#include <shlobj.h>

#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    return wide_to_utf8(to_u16string(text));
}

const char* mode_name(launcher_mode mode) {
    switch (mode) {
    case launcher_mode::finish_removal:
        return "finish removal";
    case launcher_mode::removal:
        return "removal";
    case launcher_mode::installation:
        return "installation";
    case launcher_mode::normal:
        return "normal run";
    case launcher_mode::version:
        return "version";
    }
    return "?";
}

// The runtime's versioned folder ends in its version.
void log_web_view_runtime() {
    wchar_t fixed[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        log_line("start: web view runtime fixed at " + utf8(std::wstring(fixed, length)));
        return;
    }
    const std::wstring runtime = find_web_view_runtime();
    if (runtime.empty()) {
        log_line("start: no usable web view runtime (none registered, or none at least 89.0.774.44 with its "
                 "library in place)");
        return;
    }
    const std::size_t slash = runtime.find_last_of(L"\\/");
    const std::wstring version = slash == std::wstring::npos ? runtime : runtime.substr(slash + 1);
    log_line("start: web view runtime " + utf8(version) + " in " + utf8(runtime));
}

// True when the player asks for the run again.
bool tell_player(const update_result& result) {
    const std::wstring words = to_wstring(utf8_to_wide(result.failure));
    switch (result.end) {
    case update_end::files_in_use:
        return MessageBoxW(main_window, (words + L".").c_str(), L"Torvale",
                           MB_RETRYCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) == IDRETRY;
    case update_end::no_space:
        MessageBoxW(main_window, (words + L".").c_str(), L"Torvale",
                    MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
        return false;
    default:
        return false;
    }
}

constexpr wchar_t updating_title[] = L"Torvale - updating...";

// While a busy server is waited for, the window says so in its title and keeps answering.
void wait_in_title(std::uint32_t wait_ms, const std::string& words) {
    if (main_window != nullptr)
        SetWindowTextW(main_window, (L"Torvale - " + to_wstring(utf8_to_wide(words))).c_str());
    wait_answering(wait_ms);
    if (main_window != nullptr) SetWindowTextW(main_window, updating_title);
}

// The web view cannot be had (or there is no window to show it in): the game is brought up to
// date on this thread, without a page, and started; the process then ends.
int fallback_run() {
    if (main_window != nullptr) {
        offer_web_view_runtime();
        SetWindowTextW(main_window, updating_title);
    }
    log_line("start: no web view; updating without the page, then starting the game");
    update_context context;
    context.site_base_url = site_base_url;
    context.next_sites = next_site_base_urls;
    context.game_folder = game_folder;
    context.keys = trusted_release_keys;
    context.serial_floor = release_serial_floor;
    context.fetch_patch_notes = false;
    context.self_update = false;
    context.wait = wait_in_title;
    // Without a page, a cause the player can remove is told in a box: a held file may be let go
    // and the commit tried again. Whatever the run's end after that (another run at work on the
    // folder included), the game starts as it is: a run that did not finish left it whole.
    for (update_result result = update_worker(context); tell_player(result);) result = update_worker(context);
    start_game(game_folder);
    return 0;
}

// The sites in the order they are asked: "A", or "A, then B, then C".
std::string sites_text(const std::vector<std::string>& sites) {
    std::string text;
    for (const std::string& site : sites) text += (text.empty() ? "" : ", then ") + site;
    return text;
}

// The further sites for the start's log line: ", then B, then C".
std::string sites_after(const std::vector<std::string>& sites) {
    std::string text;
    for (const std::string& site : sites) text += ", then " + address_for_log(site);
    return text;
}

// "--version": which launcher this is, what it checks of a release and the site it was built for
// (a publisher checks a build before shipping it), on standard output when
// it was started with one (a GUI program has none of its own), else in a message box.
int say_version() {
    const std::string text = std::string("Torvale ") + launcher_version + "\n" + release_check_text() +
                             "\nupdates from " + sites_text(site_addresses(default_site_base_urls)) + "\n";
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return 0;
    MessageBoxW(nullptr, to_wstring(utf8_to_wide(text)).c_str(), L"Torvale", MB_OK | MB_ICONINFORMATION);
    return 0;
}

void run_message_loop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool show_page() {
    page_host_hooks hooks;
    hooks.parent = main_window;
    hooks.on_word = page_word_handler;
    hooks.open_outside = open_outside_later;
    hooks.on_lost = web_view_lost_later;
    return start_page(page_folder, hooks);
}

// A hidden option for tests, which cannot wait for the player's bound: how long the page may take
// to say "ready", in milliseconds.
void read_page_ready_bound(const std::wstring& tail) {
    const std::wstring value = option_value(tail, L"--ready-wait-ms=");
    const unsigned long bound = std::wcstoul(value.c_str(), nullptr, 10);
    if (bound > 0 && bound <= default_page_ready_bound_ms)
        window_state().page_ready_bound_ms = static_cast<unsigned>(bound);
}

int normal_run(HINSTANCE instance, int show) {
    if (!become_the_launcher(game_folder)) return 0;
    const std::wstring running = module_path();
    // The previous launcher, kept by a self-update until this start.
    if (!running.empty()) DeleteFileW((running + L".old").c_str());
    SHCreateDirectoryExW(nullptr, page_folder.c_str(), nullptr);
    write_page_files(page_folder);
    log_web_view_runtime();
    if (!create_main_window(instance, show) || !show_page()) return fallback_run();
    watch_page_ready();
    start_update_worker();
    run_message_loop();
    release_web_view();
    return 0;
}

}  // namespace

int run_launcher(HINSTANCE instance, int show, const std::vector<std::string_view>& release_key_pems,
                 std::string_view serial_floor_record) {
    const std::wstring tail = argument_tail(GetCommandLineW());
    set_trusted_release_keys(release_key_pems);
    set_release_serial_floor(serial_floor_record);
    if (choose_mode(tail, false) == launcher_mode::version) return say_version();
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Left on every way out, after the web view and everything else COM has been let go of.
    const com_apartment apartment;
    set_up_folders();
    set_sites(site_addresses(default_site_base_urls));
    std::vector<std::string> given_sites;
    for (const std::wstring& site : option_values(tail, L"--site="))
        given_sites.push_back(site_address(site));
    set_sites(given_sites);

    // The log lives with the installation (removed with it), never with the player's data.
    set_log_sink(log_file_sink(std::filesystem::path(log_folder)));
    const bool installed = same_folder(folder_of(module_path()), install_folder);
    const launcher_mode mode = choose_mode(tail, installed);
    log_line(std::string("start: Torvale ") + launcher_version + ", " + mode_name(mode) + ", site " +
             address_for_log(site_base_url) + sites_after(next_site_base_urls) + ", from " +
             utf8(module_path()) + ", " + release_check_text());
    switch (mode) {
    case launcher_mode::finish_removal:
        return run_finish_removal(finish_removal_process_id(option_value(tail, L"--finish-uninstall=")),
                                  install_folder);
    case launcher_mode::removal:
        return run_removal(install_folder);
    case launcher_mode::installation:
        return run_installation(tail, install_folder);
    case launcher_mode::normal:
    case launcher_mode::version:
        break;
    }
    read_page_ready_bound(tail);
    // The login the player gave a proxy on an earlier start; it is never written to the log.
    if (const std::optional<proxy_login> saved = load_proxy_login(saved_proxy_login_path()))
        set_proxy_login(saved->user + ":" + saved->password);
    return normal_run(instance, show);
}
