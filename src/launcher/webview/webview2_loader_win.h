#pragma once
// The launcher's own WebView2 loader: finds an installed runtime through the registry and starts
// it, in place of Microsoft's loader library.

#include "launcher/webview/webview2.h"

#include <string>

// The versioned folder of the installed runtime to use, or "" when none is usable. Channels are
// tried from the stable runtime to Canary (from Canary to the stable runtime when the environment
// variable WEBVIEW2_RELEASE_CHANNEL_PREFERENCE is "1"), each in HKLM and then HKCU (32-bit
// registry view); the first whose folder is new enough and holds the runtime's DLL wins. The Edge
// browser is never used.
std::wstring find_web_view_runtime();

// The runtime's DLL in a versioned runtime folder.
std::wstring runtime_library_path(const std::wstring& runtime_folder);

// Starts a runtime and asks it for an environment; `handler` is invoked later, on this thread's
// message loop. A fixed-version runtime's folder named by the environment variable
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, or else by `browser_folder`, is used as it is (no registry
// search, no version check); otherwise the installed runtime find_web_view_runtime picks.
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) at once when there is no runtime's DLL to start,
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for a fixed folder inside the Edge browser's own
// "\Edge\Application\". Null `options` is replaced by a default set.
HRESULT
CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                         ICoreWebView2EnvironmentOptions* options,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
