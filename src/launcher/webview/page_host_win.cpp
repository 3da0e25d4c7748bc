/*
 * Brings up the web view in asynchronous steps and keeps it on the launcher's own page. start_page
 * asks for an environment, environment_ready asks that for a controller, and controller_ready
 * passes it to page_made, which sets up the view and navigates. The steps share the records behind
 * page_host_state, and their handlers carry the attempt number they were made for, so answers to
 * an earlier attempt are dropped. A request refused at once is told by start_page's return value;
 * later failures reach the window through report_lost. For another attempt, release_web_view comes
 * before restart_page.
 */
#include "launcher/webview/page_host.h"

#include "common/files.h"
#include "common/log.h"
#include "launcher/core/folders.h"
#include "launcher/webview/handler.h"
#include "launcher/webview/page_address.h"
#include "launcher/webview/page_files.h"
#include "launcher/webview/webview2_loader_win.h"
#include "launcher/win32/task_text_win.h"

#include <cstdio>
#include <string>

// The records are made on the first call and last until the program ends. Callers share one
// object, so a reference held across start_page sees the new attempt's values.
page_host_records& page_host_state() {
    static page_host_records records;
    return records;
}

namespace {

void log_failure(const char* what, HRESULT result) {
    char code[16];
    // HRESULT is signed, hence the cast. E_NOINTERFACE prints as 0x80004002: ten characters and a
    // terminator, within the 16.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    log_line(std::string("web view: ") + what + " (" + code + ")");
}

// `attempt_number`: the start_page a handler was made for; only the current one may report.
void report_lost(unsigned attempt_number) {
    page_host_records& state = page_host_state();
    if (attempt_number != state.current_attempt || state.attempt_lost) return;
    // Set before the hook runs: several failures can follow one another in one attempt, and the
    // later ones must find it already reported.
    state.attempt_lost = true;
    if (state.hooks.on_lost) state.hooks.on_lost();
}

// The browser gone, or the page's own render process dead or hung, leaves nothing to show. Other
// helper processes (a frame's renderer, the GPU) are started again by the runtime itself.
bool loses_page(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    return kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
}

HRESULT process_failed(unsigned attempt_number, ICoreWebView2ProcessFailedEventArgs* args) {
    // The starting value counts as a lost page, so an event that comes without arguments is
    // treated as the worst case.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (args) args->get_ProcessFailedKind(&kind);
    log_line("web view: a browser process failed (kind " + std::to_string(static_cast<int>(kind)) + ")" +
             (loses_page(kind) ? "; the page is lost" : ""));
    if (loses_page(kind)) report_lost(attempt_number);
    return S_OK;
}

// Settings take effect at the next navigation, so this comes before the first one.
void turn_off_browser_ui(ICoreWebView2* view) {
    com_ptr<ICoreWebView2Settings> settings;
    if (FAILED(view->get_Settings(settings.put())) || !settings) return;
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
}

// Runtimes too old to map a folder cannot show the page; the loader does not pick them.
void serve_page_folder(ICoreWebView2* view, const std::wstring& page_folder) {
    // The folder mapping belongs to a later interface than ICoreWebView2, so it has to be queried
    // for; mapper is empty where the runtime lacks it.
    const com_ptr<ICoreWebView2_3> mapper = com_ptr<ICoreWebView2>::share(view).query<ICoreWebView2_3>();
    if (mapper)
        mapper->SetVirtualHostNameToFolderMapping(page_host, page_folder.c_str(),
                                                  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
}

// The web view keeps its own references to the handlers; the tokens are not needed, since the
// handlers stay for the web view's whole life.
void hook_page_events(ICoreWebView2* view, unsigned attempt_number) {
    EventRegistrationToken token{};
    // The attempt number is captured by value: a process failure from a view of attempt 1,
    // reported after a restart made 2 current, is still logged but does not reach on_lost.
    view->add_ProcessFailed(
        make_handler<process_failed_handler>([attempt_number](ICoreWebView2*,
                                                              ICoreWebView2ProcessFailedEventArgs* args) {
            return process_failed(attempt_number, args);
        }).get(),
        &token);
    // The handler takes its own copy of on_word, so hooks replaced by a later start_page do not
    // change it. An empty on_word would throw when called, which Invoke turns into E_UNEXPECTED.
    view->add_WebMessageReceived(make_handler<web_message_handler>(page_host_state().hooks.on_word).get(),
                                 &token);
    view->add_NewWindowRequested(make_handler<new_window_request_handler>(new_window_handler).get(), &token);
    view->add_NavigationStarting(make_handler<navigation_starting_handler>(navigation_handler).get(), &token);
}

HRESULT controller_ready(unsigned attempt_number, HRESULT made, ICoreWebView2Controller* controller,
                         const std::wstring& page_folder) {
    if (attempt_number != page_host_state().current_attempt) {
        // An attempt given up on: its late controller is not kept.
        if (SUCCEEDED(made) && controller) controller->Close();
        return S_OK;
    }
    const HRESULT result = page_made(made, controller, page_folder);
    // Success without a controller is possible: page_made then returns the successful result
    // unchanged, so the result alone would miss the loss. The empty record shows it.
    if (FAILED(result) || !page_host_state().web_controller) report_lost(attempt_number);
    return result;
}

// The environment is ready (or not): asks for a controller inside the main window.
HRESULT environment_ready(unsigned attempt_number, HRESULT result, ICoreWebView2Environment* environment,
                          const std::wstring& page_folder) {
    // A late environment of an earlier attempt is dropped before a controller is asked for, so it
    // puts nothing into the parent window.
    if (attempt_number != page_host_state().current_attempt) return S_OK;
    if (FAILED(result) || !environment) {
        log_failure("no environment", result);
        report_lost(attempt_number);
        return result;
    }
    // The answer comes after this function has returned, so the folder is copied into the handler,
    // not held by reference.
    const auto handler = make_handler<controller_handler>(
        [attempt_number, page_folder](HRESULT made, ICoreWebView2Controller* controller) {
            return controller_ready(attempt_number, made, controller, page_folder);
        });
    const HRESULT asked =
        environment->CreateCoreWebView2Controller(page_host_state().hooks.parent, handler.get());
    if (FAILED(asked)) {
        log_failure("the controller could not be asked for", asked);
        report_lost(attempt_number);
    }
    return asked;
}

}  // namespace

void write_page_files(const std::wstring& page_folder) {
    for (const page_file& file : page_file_table) {
        const std::wstring path = page_folder + std::wstring(file.path);
        // Creates the folders from the outside in. With page_folder "C:\p\" and the path
        // "a\b\c.png", the slashes at 1 and 3 give "C:\p\a" and then "C:\p\a\b". A folder that
        // already exists makes the call fail, which is ignored.
        for (std::size_t slash = file.path.find(L'\\'); slash != file.path.npos;
             slash = file.path.find(L'\\', slash + 1))
            CreateDirectoryW(path.substr(0, page_folder.size() + slash).c_str(), nullptr);
        // Made afresh: a link planted at a page file's name is replaced, never written through.
        const unique_file out(create_fresh_file(path));
        if (out) std::fwrite(file.bytes.data(), 1, file.bytes.size(), out.get());
    }
}

bool start_page(const std::wstring& page_folder, const page_host_hooks& hooks) {
    page_host_records& state = page_host_state();
    state.hooks = hooks;
    state.attempt_folder = page_folder;
    // From here the handlers of the previous attempt are out of date, even if this request is then
    // refused. The flag is cleared along with it, so the new attempt can report its own loss once.
    const unsigned attempt_number = ++state.current_attempt;
    state.attempt_lost = false;
    try {
        const auto handler = make_handler<environment_handler>(
            [attempt_number, page_folder](HRESULT result, ICoreWebView2Environment* environment) {
                return environment_ready(attempt_number, result, environment, page_folder);
            });
        const HRESULT asked = CreateCoreWebView2EnvironmentWithOptions(nullptr, web_data_folder.c_str(),
                                                                       nullptr, handler.get());
        // on_lost is not called for a refused request: the caller learns of it from the false
        // returned here.
        if (FAILED(asked)) log_failure("the environment could not be asked for", asked);
        return SUCCEEDED(asked);
    } catch (...) {
        return false;
    }
}

bool restart_page() {
    // Both are copies because start_page assigns to the very records they come from.
    const page_host_hooks hooks = page_host_state().hooks;
    const std::wstring folder = page_host_state().attempt_folder;
    return start_page(folder, hooks);
}

HRESULT page_made(HRESULT result, ICoreWebView2Controller* controller, const std::wstring& page_folder) {
    if (FAILED(result) || !controller) {
        log_failure("no controller", result);
        return result;
    }
    com_ptr<ICoreWebView2> view;
    if (FAILED(controller->get_CoreWebView2(view.put())) || !view) {
        // The code is a fixed one, since get_CoreWebView2 may have succeeded and still brought no
        // view; the caller must see a failure either way. The controller is closed because nothing
        // will keep it.
        log_failure("the controller has no web view", E_NOINTERFACE);
        controller->Close();
        return E_NOINTERFACE;
    }
    page_host_records& state = page_host_state();
    // Recorded before the events are hooked and the page is loaded, so the window above finds both
    // objects as soon as the page can send a word.
    state.web_controller = com_ptr<ICoreWebView2Controller>::share(controller);
    state.web_view = view;
    RECT client{};
    GetClientRect(state.hooks.parent, &client);
    // A controller has no useful size of its own until it is given bounds; the parent's client
    // area makes the page fill the window.
    controller->put_Bounds(client);
    turn_off_browser_ui(view.get());
    serve_page_folder(view.get(), page_folder);
    hook_page_events(view.get(), state.current_attempt);
    // Comes last: the settings apply from the next navigation, page_host leads to the page's files
    // only once it is mapped, and navigation_handler must be in place to check this first address
    // too.
    view->Navigate(page_address);
    return S_OK;
}

void release_web_view() {
    page_host_records& state = page_host_state();
    // The view goes before its controller is closed, and the record is emptied last because Close
    // still needs it. With nothing set up, the whole function does nothing, so it can be called
    // twice.
    state.web_view.reset();
    if (state.web_controller) state.web_controller->Close();
    state.web_controller.reset();
}

HRESULT navigation_handler(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    if (!args) return S_OK;
    const task_text address = take_task_text([&](LPWSTR* out) { return args->get_Uri(out); });
    if (!address || on_page_host(address.get())) return S_OK;
    // Cancelled first, so nothing that goes wrong while opening can let the web view leave the page.
    args->put_Cancel(TRUE);
    // The hook gets a view of text that lasts only as long as this call, so work it puts off needs
    // its own copy.
    if (const auto& open_outside = page_host_state().hooks.open_outside) open_outside(address.get());
    return S_OK;
}

HRESULT new_window_handler(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (!args) return S_OK;
    // Marked before the address is read, so no window opens even when the address cannot be had or
    // no hook is set.
    args->put_Handled(TRUE);
    const task_text address = take_task_text([&](LPWSTR* out) { return args->get_Uri(out); });
    const auto& open_outside = page_host_state().hooks.open_outside;
    if (address && open_outside) open_outside(address.get());
    return S_OK;
}
