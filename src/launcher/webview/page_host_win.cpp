#include "launcher/webview/page_host.h"

#include "common/files.h"
#include "launcher/core/folders.h"
#include "launcher/webview/handler.h"
#include "launcher/webview/page_address.h"
#include "launcher/webview/page_files.h"
#include "launcher/webview/webview2_loader_win.h"
#include "launcher/win32/task_text_win.h"

#include <cstdio>

page_host_hooks page_hooks;
com_ptr<ICoreWebView2> web_view;
com_ptr<ICoreWebView2Controller> web_controller;

namespace {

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
    const com_ptr<ICoreWebView2_3> mapper = com_ptr<ICoreWebView2>::share(view).query<ICoreWebView2_3>();
    if (mapper)
        mapper->SetVirtualHostNameToFolderMapping(page_host, page_folder.c_str(),
                                                  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
}

// The web view keeps its own references to the handlers; the tokens are not needed, since the
// handlers stay for the web view's whole life.
void hook_page_events(ICoreWebView2* view) {
    EventRegistrationToken token{};
    view->add_WebMessageReceived(make_handler<web_message_handler>(page_hooks.on_word).get(), &token);
    view->add_NewWindowRequested(make_handler<new_window_request_handler>(new_window_handler).get(), &token);
    view->add_NavigationStarting(make_handler<navigation_starting_handler>(navigation_handler).get(), &token);
}

// The environment is ready (or not): asks for a controller inside the main window.
HRESULT environment_ready(HRESULT result, ICoreWebView2Environment* environment,
                          const std::wstring& page_folder) {
    if (FAILED(result) || !environment) return result;
    const auto handler =
        make_handler<controller_handler>([page_folder](HRESULT made, ICoreWebView2Controller* controller) {
            return page_made(made, controller, page_folder);
        });
    return environment->CreateCoreWebView2Controller(page_hooks.parent, handler.get());
}

}  // namespace

void write_page_files(const std::wstring& page_folder) {
    for (const page_file& file : page_file_table) {
        const std::wstring path = page_folder + std::wstring(file.path);
        for (std::size_t slash = file.path.find(L'\\'); slash != file.path.npos;
             slash = file.path.find(L'\\', slash + 1))
            CreateDirectoryW(path.substr(0, page_folder.size() + slash).c_str(), nullptr);
        const unique_file out(open_file(path, "wb"));
        if (out) std::fwrite(file.bytes.data(), 1, file.bytes.size(), out.get());
    }
}

bool start_page(const std::wstring& page_folder, const page_host_hooks& hooks) {
    page_hooks = hooks;
    try {
        const auto handler = make_handler<environment_handler>(
            [page_folder](HRESULT result, ICoreWebView2Environment* environment) {
                return environment_ready(result, environment, page_folder);
            });
        return SUCCEEDED(CreateCoreWebView2EnvironmentWithOptions(nullptr, web_data_folder.c_str(), nullptr,
                                                                  handler.get()));
    } catch (...) {
        return false;
    }
}

HRESULT page_made(HRESULT result, ICoreWebView2Controller* controller, const std::wstring& page_folder) {
    if (FAILED(result) || !controller) return result;
    com_ptr<ICoreWebView2> view;
    if (FAILED(controller->get_CoreWebView2(view.put())) || !view) return E_NOINTERFACE;
    web_controller = com_ptr<ICoreWebView2Controller>::share(controller);
    web_view = view;
    RECT client{};
    GetClientRect(page_hooks.parent, &client);
    controller->put_Bounds(client);
    turn_off_browser_ui(view.get());
    serve_page_folder(view.get(), page_folder);
    hook_page_events(view.get());
    view->Navigate(page_address);
    return S_OK;
}

void release_web_view() {
    web_view.reset();
    if (web_controller) web_controller->Close();
    web_controller.reset();
}

HRESULT navigation_handler(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    if (!args) return S_OK;
    const task_text address = take_task_text([&](LPWSTR* out) { return args->get_Uri(out); });
    if (!address || on_page_host(address.get())) return S_OK;
    // Cancelled first, so nothing that goes wrong while opening can let the web view leave the page.
    args->put_Cancel(TRUE);
    if (page_hooks.open_outside) page_hooks.open_outside(address.get());
    return S_OK;
}

HRESULT new_window_handler(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (!args) return S_OK;
    args->put_Handled(TRUE);
    const task_text address = take_task_text([&](LPWSTR* out) { return args->get_Uri(out); });
    if (address && page_hooks.open_outside) page_hooks.open_outside(address.get());
    return S_OK;
}
