// The two entry points a WebView2 loader looks for in a runtime's EmbeddedBrowserWebView.dll.

#include "objects.h"

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, INT32, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    // Without its bridge the runtime cannot start a browser, as a runtime whose files are missing.
    const auto session = runtime_session::start(
        user_data_folder ? user_data_folder : L"",
        com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler));
    return session ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    return connection_made ? S_FALSE : S_OK;
}
