#include "launcher/webview/webview2_loader_win.h"

#include "launcher/webview/environment_options_win.h"
#include "launcher/webview/web_view_runtime.h"
#include "launcher/win32/module_handle_win.h"
#include "launcher/win32/registry_key_win.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace {

// The runtime's channels, most stable first: WebView2 Runtime, Beta, Dev, Canary. The search takes
// them in this order unless the channel preference asks for the reverse.
constexpr std::array<const wchar_t*, 4> channel_keys = {
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

// The runtime's own starting point: (always true, runtime kind, user data folder, options,
// completion handler).
using create_environment_internal =
    HRESULT(STDMETHODCALLTYPE*)(bool, INT32, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using can_unload_now = HRESULT(STDMETHODCALLTYPE*)();

constexpr INT32 installed_runtime = 0;
constexpr INT32 fixed_version_runtime = 1;

std::wstring environment_value(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return {};
    value.resize(length);
    return value;
}

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The Edge browser's own folder is no fixed-version runtime: the documented loader refuses it.
bool is_edge_browser_folder(const std::wstring& folder) {
    return (lower(folder) + L"\\").find(L"\\edge\\application\\") != std::wstring::npos;
}

// A fixed-version runtime's folder, named by the environment (which wins, as with the documented
// loader) or by the caller; "" when neither names one.
std::wstring fixed_runtime_folder(PCWSTR browser_folder) {
    std::wstring folder = environment_value(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    if (folder.empty() && browser_folder) folder = browser_folder;
    return folder;
}

// The "EBWebView" text of one ClientState key; "" when it is missing or not a text.
std::wstring runtime_folder_value(HKEY root, const wchar_t* key_path) {
    registry_key key;
    if (RegOpenKeyExW(root, key_path, 0, KEY_READ | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS) return {};
    DWORD bytes = 0;
    if (RegGetValueW(key.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return {};
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool file_exists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring runtime_library_path(const std::wstring& runtime_folder) {
    std::wstring path = runtime_folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

std::wstring find_web_view_runtime() {
    std::array<const wchar_t*, 4> order = channel_keys;
    if (environment_value(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE") == L"1")
        std::reverse(order.begin(), order.end());
    for (const wchar_t* key_path : order) {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            std::wstring folder = runtime_folder_value(root, key_path);
            if (runtime_folder_usable(folder) && file_exists(runtime_library_path(folder))) return folder;
        }
    }
    return {};
}

HRESULT CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    std::wstring runtime = fixed_runtime_folder(browser_folder);
    const INT32 kind = runtime.empty() ? installed_runtime : fixed_version_runtime;
    if (kind == fixed_version_runtime) {
        if (is_edge_browser_folder(runtime)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (!file_exists(runtime_library_path(runtime))) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else {
        runtime = find_web_view_runtime();
        if (runtime.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

    module_handle library(LoadLibraryW(runtime_library_path(runtime).c_str()));
    if (!library) return HRESULT_FROM_WIN32(GetLastError());
    const auto create = reinterpret_cast<create_environment_internal>(reinterpret_cast<void*>(
        GetProcAddress(library.get(), "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

    com_ptr<ICoreWebView2EnvironmentOptions> own_options;
    if (!options) {
        own_options = make_default_environment_options();
        options = own_options.get();
    }
    const HRESULT result = create(true, kind, user_data_folder, options, handler);

    // The runtime says when none of its objects are left; until then it must stay loaded.
    const auto unload_query = reinterpret_cast<can_unload_now>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "DllCanUnloadNow")));
    if (!unload_query || unload_query() != S_OK) library.keep_loaded();
    return result;
}
