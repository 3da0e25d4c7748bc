#pragma once
// The web page host: the page's files written to disk, the web view set up in the launcher's
// window and kept on the launcher's own page. Everything here runs on the main thread.

#include "launcher/webview/webview2.h"
#include "launcher/win32/com_ptr.h"

#include <functional>
#include <string>
#include <string_view>

// What the window above gives the page host: where the web view lives, who hears the page's
// words, who opens an address the page wanted to leave to, and who hears that the web view was
// lost. open_outside and on_lost are called from inside the web view's handlers: they must only
// arrange for the work to be done after the handler has returned.
struct page_host_hooks {
    HWND parent = nullptr;
    std::function<HRESULT(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args)> on_word;
    std::function<void(std::wstring_view address)> open_outside;
    std::function<void()> on_lost;
};

// What the page host keeps, in one place. Main thread only, so no lock; reached through
// page_host_state() alone. The window above reads web_view and web_controller.
struct page_host_records {
    // Set by start_page; read by the handlers below.
    page_host_hooks hooks;
    // Both set by page_made once the set-up has succeeded, and empty until then.
    com_ptr<ICoreWebView2> web_view;
    com_ptr<ICoreWebView2Controller> web_controller;
    // Each start_page is one attempt, numbered; handlers of an earlier one find it is over.
    unsigned current_attempt = 0;
    bool attempt_lost = false;
    std::wstring attempt_folder;
};

// The page host's one set of records.
page_host_records& page_host_state();

// Writes every file the launcher carries for its page under `page_folder` (which ends in a
// backslash and exists), in table order, creating the subfolders a file needs. A file that cannot
// be written is skipped.
void write_page_files(const std::wstring& page_folder);

// Asks WebView2 for an environment whose user data live in `web_data_folder`; the page is set up
// later, in `hooks.parent`, when the runtime answers. True when the request was accepted; false
// when no web view can be had, and the caller takes the fallback run.
bool start_page(const std::wstring& page_folder, const page_host_hooks& hooks);

// Asks for a new environment as the last start_page did, with the same folder and hooks; what
// the earlier attempt still reports from then on is ignored. Call release_web_view first.
bool restart_page();

// The web view is lost for good when its environment or controller is reported failed, the
// controller request is refused, the controller brings no web view, or the browser or the page's
// render process fails. on_lost hears of it once per start_page or restart_page.

// The controller has been made (or not): keeps it and its web view as web_controller and
// web_view, fits it to the parent window, turns the browser's own menus and tools off, serves
// `page_folder` at page_host, hooks the page's three events and loads page_address. A failure,
// or no controller, is returned as it came and nothing is set up.
HRESULT page_made(HRESULT result, ICoreWebView2Controller* controller, const std::wstring& page_folder);

// Closes the controller and lets go of both web view objects. The controller's parent window must
// still exist.
void release_web_view();

// Before every top-level navigation: the page's own addresses go ahead; anything else is
// cancelled, and handed to the hooks' open_outside instead. Always S_OK.
HRESULT navigation_handler(ICoreWebView2* web_view, ICoreWebView2NavigationStartingEventArgs* args);

// A request for a new window never opens one: it is marked handled, and the address is handed to
// the hooks' open_outside. Always S_OK.
HRESULT new_window_handler(ICoreWebView2* web_view, ICoreWebView2NewWindowRequestedEventArgs* args);
