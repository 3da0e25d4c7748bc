// The two entry points a WebView2 loader looks for in a runtime's EmbeddedBrowserWebView.dll.

#include "objects.h"
#include "runtime_log.h"
#include "scheduler.h"

namespace {

std::wstring option_text(ICoreWebView2EnvironmentOptions* options,
                         HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
    if (!options) return L"(no options)";
    LPWSTR raw = nullptr;
    if (FAILED((options->*getter)(&raw)) || !raw) return L"(failed)";
    std::wstring text = raw;
    CoTaskMemFree(raw);
    return text;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool always_true, INT32 runtime_kind, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    log_event({L"CreateWebViewEnvironmentWithOptionsInternal", always_true ? L"true" : L"false",
               number_text(runtime_kind), user_data_folder ? user_data_folder : L"(none)",
               option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion),
               option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments),
               option_text(options, &ICoreWebView2EnvironmentOptions::get_Language)});
    if (!handler) return E_POINTER;
    // TORVALE_TEST_RUNTIME_FAIL=refuse: the request is refused at once (a user data folder that
    // cannot be made), and nothing of the runtime is left in use.
    if (fails_at(L"refuse")) return E_ACCESSDENIED;
    // TORVALE_TEST_RUNTIME_FAIL=environment: the runtime reports, later, that it could not start.
    const bool fail = fails_at(L"environment");
    const auto kept = com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    later([kept, fail] {
        if (fail) {
            log_event({L"environment_completed", number_text(kept->Invoke(E_FAIL, nullptr)), L"failed"});
            return;
        }
        const auto environment = make_com<test_environment>();
        const HRESULT result = kept->Invoke(S_OK, environment.get());
        log_event({L"environment_completed", number_text(result)});
    });
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    // Once work has been scheduled on the thread's timer, the timer calls into this library.
    return live_objects == 0 && !scheduler_started() ? S_OK : S_FALSE;
}
