/*
 * Turns the host's calls on the page into lines for the bridge, and the bridge's page events into
 * calls of the host's handlers. Methods that act on the page ask usable first, then check their
 * arguments, then send. S_OK from them means that the line was sent, not that the page has acted.
 * Adding and removing handlers, the source and the process id skip usable, so they still answer
 * after a close or a failure.
 */
#include "hand_out_text_win.h"
#include "objects.h"
#include "runtime_text.h"

#include <string>

chromium_web_view::chromium_web_view(std::shared_ptr<runtime_session> session)
    : session_(std::move(session)), settings_(make_object<chromium_settings>(session_)) {
    // Last, when the members are ready, as the session may pass events on from here.
    session_->attach(this);
}

chromium_web_view::~chromium_web_view() {
    session_->detach(this);
}

HRESULT chromium_web_view::usable() const {
    // The thread comes first: closed_ and the session's failed flag may only be read on the
    // session's own thread.
    if (!session_->on_own_thread()) return RPC_E_WRONG_THREAD;
    if (closed_ || session_->failed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
}

void chromium_web_view::take(const std::string& kind, const json_value& event) {
    // Events already on their way when the controller closed end here. Kinds not named below are
    // ignored too.
    if (closed_) return;
    if (kind == "message") {
        page_posted(event);
    } else if (kind == "navigation_starting") {
        navigation_starting(event);
    } else if (kind == "new_window") {
        new_window_requested(event);
    } else if (kind == "source") {
        source_ = member_text(event, "uri");
    }
}

void chromium_web_view::page_posted(const json_value& event) {
    const json_value& text = event.member("string");
    // Looks at the kind, not the text: a posted "" is a string with no characters, while an object
    // has no string at all, and both would read as empty text.
    const bool is_string = text.kind == json_kind::string;
    for (const auto& handler : message_handlers_.current()) {
        const auto args =
            make_com<message_args>(member_text(event, "source"), member_text(event, "json"), is_string,
                                   is_string ? utf8_to_wide_text(text.text) : std::wstring());
        handler->Invoke(this, args.get());
    }
}

// The bridge holds the navigation until it hears whether a handler cancelled it.
void chromium_web_view::navigation_starting(const json_value& event) {
    const double id = event.number_or("id", 0);
    // One args object for the whole round, so what one handler sets is still there for the next
    // and for the reading below. Messages and failures get a new one per handler instead.
    const auto args = make_com<navigation_args>(member_text(event, "uri"), event.member("user").truthy(),
                                                event.member("redirect").truthy(), static_cast<UINT64>(id));
    for (const auto& handler : navigation_handlers_.current()) handler->Invoke(this, args.get());
    BOOL cancel = FALSE;
    args->get_Cancel(&cancel);
    // Sent even when no handler is registered, since the bridge is waiting. The id goes back as an
    // integer: to_string on the double 7 would write 7.000000. A cancelled navigation 7 is
    // answered with {"op":"decision","id":7,"value":true}.
    session_->send("{\"op\":\"decision\",\"id\":" + std::to_string(static_cast<long long>(id)) +
                   ",\"value\":" + (cancel ? "true" : "false") + "}");
}

void chromium_web_view::new_window_requested(const json_value& event) {
    const double id = event.number_or("id", 0);
    const auto args = make_com<new_window_args>(member_text(event, "uri"), event.member("user").truthy());
    for (const auto& handler : new_window_handlers_.current()) handler->Invoke(this, args.get());
    BOOL handled = FALSE;
    args->get_Handled(&handled);
    // The same answer as for a navigation, matched by id, but here true means that the host has
    // dealt with the window itself.
    session_->send("{\"op\":\"decision\",\"id\":" + std::to_string(static_cast<long long>(id)) +
                   ",\"value\":" + (handled ? "true" : "false") + "}");
}

void chromium_web_view::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    if (closed_) return;
    for (const auto& handler : failure_handlers_.current()) {
        const auto args = make_com<process_failed_args>(kind);
        handler->Invoke(this, args.get());
    }
}

HRESULT chromium_web_view::get_Settings(ICoreWebView2Settings** settings) {
    if (!settings) return E_POINTER;
    *settings = nullptr;
    if (const HRESULT state = usable(); FAILED(state)) return state;
    // The caller gets a reference of its own and must release it; the view keeps its own in
    // settings_.
    settings_->AddRef();
    *settings = settings_.get();
    return S_OK;
}

HRESULT chromium_web_view::get_Source(LPWSTR* uri) {
    return hand_out_text(source_, uri);
}

HRESULT chromium_web_view::Navigate(LPCWSTR uri) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    // Null is tested first, as json_quote would read through the pointer. An empty address is
    // refused here rather than sent.
    if (!uri || !*uri) return E_INVALIDARG;
    return session_->send("{\"op\":\"navigate\",\"uri\":" + json_quote(uri) + "}") ? S_OK : E_FAIL;
}

HRESULT chromium_web_view::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                  EventRegistrationToken* token) {
    return navigation_handlers_.add(handler, token);
}

HRESULT chromium_web_view::remove_NavigationStarting(EventRegistrationToken token) {
    return navigation_handlers_.remove(token);
}

HRESULT chromium_web_view::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                             EventRegistrationToken* token) {
    return failure_handlers_.add(handler, token);
}

HRESULT chromium_web_view::remove_ProcessFailed(EventRegistrationToken token) {
    return failure_handlers_.remove(token);
}

// Asynchronous, as the real runtime: the page gets it later, parsed, unless it is not JSON.
HRESULT chromium_web_view::PostWebMessageAsJson(LPCWSTR json) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    if (!json) return E_INVALIDARG;
    const std::string text = wide_to_utf8_text(json);
    json_value parsed;
    // Parsed only to refuse bad JSON while the host can still be told. The result is dropped and
    // the host's own text is sent, quoted as a string: {"a":1} travels as "{\"a\":1}".
    if (!parse_json(text.data(), text.size(), parsed)) return E_INVALIDARG;
    return session_->send("{\"op\":\"post\",\"json\":" + json_quote(json) + "}") ? S_OK : E_FAIL;
}

HRESULT chromium_web_view::PostWebMessageAsString(LPCWSTR text) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    if (!text) return E_INVALIDARG;
    // Quoted twice. The inner call makes the text a JSON value, hi becoming "hi", and the outer
    // one wraps that value for the line as "\"hi\"", the same form PostWebMessageAsJson sends. The
    // step back to UTF-16 is there because json_quote takes wide text.
    return session_->send("{\"op\":\"post\",\"json\":" + json_quote(utf8_to_wide_text(json_quote(text))) +
                          "}")
               ? S_OK
               : E_FAIL;
}

HRESULT chromium_web_view::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                  EventRegistrationToken* token) {
    return message_handlers_.add(handler, token);
}

HRESULT chromium_web_view::remove_WebMessageReceived(EventRegistrationToken token) {
    return message_handlers_.remove(token);
}

// The Linux process id of the Chromium behind the page: there is no Windows process for it.
HRESULT chromium_web_view::get_BrowserProcessId(UINT32* id) {
    // Does not ask usable, so a host can still read the id while it handles the browser's failure.
    if (!id) return E_POINTER;
    *id = session_->browser_pid();
    return S_OK;
}

HRESULT chromium_web_view::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                  EventRegistrationToken* token) {
    return new_window_handlers_.add(handler, token);
}

HRESULT chromium_web_view::remove_NewWindowRequested(EventRegistrationToken token) {
    return new_window_handlers_.remove(token);
}

HRESULT chromium_web_view::SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                             COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    // Both texts must be non-empty. The access kind is not checked but passed on as its number.
    if (!host || !*host || !folder || !*folder) return E_INVALIDARG;
    return session_->send("{\"op\":\"map\",\"host\":" + json_quote(host) +
                          ",\"folder\":" + json_quote(folder) +
                          ",\"access\":" + std::to_string(static_cast<int>(access)) + "}")
               ? S_OK
               : E_FAIL;
}

HRESULT chromium_web_view::ClearVirtualHostNameToFolderMapping(LPCWSTR host) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    // Refuses only null; whether the host name was ever mapped is not checked here, as the view
    // keeps no list of mappings.
    if (!host) return E_INVALIDARG;
    return session_->send("{\"op\":\"unmap\",\"host\":" + json_quote(host) + "}") ? S_OK : E_FAIL;
}
