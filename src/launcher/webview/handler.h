#pragma once
// HANDLER: the launcher's one class of WebView2 completion and event handlers. Each holds its code
// as a callable; the runtime keeps its own references and the handler lives as long as they do.

#include "launcher/webview/webview2.h"
#include "launcher/win32/com_object.h"

#include <functional>
#include <utility>

template <class Interface, class First, class Second>
class HANDLER final : public com_object<HANDLER<Interface, First, Second>, Interface> {
public:
    using callable = std::function<HRESULT(First, Second)>;

    explicit HANDLER(callable code) : code_(std::move(code)) {}

    // No exception may cross into the runtime: a handler whose code throws reports E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
        try {
            return code_(first, second);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    callable code_;
};

using environment_handler =
    HANDLER<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using controller_handler =
    HANDLER<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using web_message_handler = HANDLER<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                    ICoreWebView2WebMessageReceivedEventArgs*>;
using new_window_request_handler = HANDLER<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                           ICoreWebView2NewWindowRequestedEventArgs*>;
using navigation_starting_handler = HANDLER<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                            ICoreWebView2NavigationStartingEventArgs*>;
using process_failed_handler =
    HANDLER<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// A handler of kind `H` running `code`, with its first reference.
template <class H>
com_ptr<typename H::interface_type> make_handler(typename H::callable code) {
    return make_com<H>(std::move(code));
}
