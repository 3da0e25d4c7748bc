#pragma once
// The launcher's own WebView2 loader: finds an installed runtime through the registry and starts
// it, in place of Microsoft's loader library.

#include "launcher/webview/webview2.h"

#include <string>

// The versioned folder of the installed runtime to use, or "" when none is usable. Channels are
// tried from the stable runtime to Canary, each in HKLM and then HKCU (32-bit registry view); the
// first whose folder is new enough and holds the runtime's DLL wins. The Edge browser is never used.
std::wstring find_web_view_runtime();

// The runtime's DLL in a versioned runtime folder.
std::wstring runtime_library_path(const std::wstring& runtime_folder);

// Starts the installed runtime and asks it for an environment; `handler` is invoked later, on
// this thread's message loop. HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) at once when no usable
// runtime is installed. The launcher's loader knows only installed runtimes: a browser folder
// other than null or "" is refused with E_INVALIDARG. Null `options` is replaced by a default set.
HRESULT
CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                         ICoreWebView2EnvironmentOptions* options,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
