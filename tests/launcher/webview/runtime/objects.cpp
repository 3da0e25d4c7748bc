/*
 * Behaves like a small WebView2 runtime that shows nothing and logs what it is asked to do. An
 * environment makes a controller, the controller holds a web view, and the web view keeps the
 * launcher's event handlers. Controller creation and Navigate finish through later(), so their
 * outcome reaches the handlers after the call has returned. The fire_ methods build an argument
 * object and pass it to the registered handlers; for navigations and new windows they then read
 * back what the handlers decided. Handlers and the host mapping must be in place before the
 * navigation runs, because the first one that finds its file starts the script.
 */
#include "objects.h"

#include "hand_out_text_win.h"
#include "runtime_log.h"
#include "scheduler.h"

#include <cstring>
#include <memory>

// Changed without interlocked operations, so the count holds only while the objects are made and
// destroyed on one thread.
long live_objects = 0;

namespace {

// Converts one char at a time without decoding, which suits ASCII text such as the method names
// given to not_used.
std::wstring widen(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

std::wstring flag(BOOL value) {
    return value ? L"1" : L"0";
}

// Answers two questions at once: a null or destroyed window gives "(no window)", a live one its
// class name. Close logs this to show whether the parent was still there.
std::wstring window_class(HWND window) {
    wchar_t name[256] = L"";
    if (!IsWindow(window) || !GetClassNameW(window, name, 256)) return L"(no window)";
    return name;
}

// Carries one message in one of two forms, chosen by is_string_. A string can be read through both
// getters, while a JSON message can be read only as JSON.
class message_args final : public com_object<message_args, ICoreWebView2WebMessageReceivedEventArgs> {
public:
    message_args(std::wstring source, std::wstring message, bool is_string)
        : source_(std::move(source)), message_(std::move(message)), is_string_(is_string) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return hand_out_text(source_, source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        // The string play is handed out as "play" with its quotes, while a JSON message such as
        // {"a":1} goes out unchanged.
        return hand_out_text(is_string_ ? L"\"" + message_ + L"\"" : message_, json);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        if (!is_string_) {
            // The output is nulled before the failure is returned, so a caller that looks at the
            // pointer anyway finds null and not an old value.
            if (text) *text = nullptr;
            return E_INVALIDARG;
        }
        return hand_out_text(message_, text);
    }

private:
    object_count count_;
    std::wstring source_, message_;
    bool is_string_;
};

// One object serves all handlers of a navigation, so a cancel set by one is visible to the next,
// and the last put_Cancel decides what fire_navigation does.
class navigation_args final : public com_object<navigation_args, ICoreWebView2NavigationStartingEventArgs> {
public:
    navigation_args(std::wstring uri, bool user_initiated)
        : uri_(std::move(uri)), user_initiated_(user_initiated) {}

    bool cancelled() const { return cancel_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = user_initiated_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) override { return not_used("get_RequestHeaders"); }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        log_event({L"navigation.put_Cancel", flag(cancel)});
        cancel_ = cancel;
        return S_OK;
    }
    // The id is the same for each navigation, so a handler cannot use it to tell two of them
    // apart.
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = 1;
        return S_OK;
    }

private:
    object_count count_;
    std::wstring uri_;
    BOOL user_initiated_;
    BOOL cancel_ = FALSE;
};

// Starts out unhandled; unless a handler calls put_Handled with a true value, fire_new_window logs
// that a window was opened.
class new_window_args final : public com_object<new_window_args, ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit new_window_args(std::wstring uri) : uri_(std::move(uri)) {}

    bool handled() const { return handled_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return not_used("put_NewWindow"); }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return not_used("get_NewWindow"); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        log_event({L"new_window.put_Handled", flag(handled)});
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(void**) override { return not_used("GetDeferral"); }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(void**) override { return not_used("get_WindowFeatures"); }

private:
    object_count count_;
    std::wstring uri_;
    BOOL handled_ = FALSE;
};

class process_failed_args final
    : public com_object<process_failed_args, ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}

    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    object_count count_;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

template <class T, class... Arguments>
com_ptr<T> make_object(Arguments&&... arguments) {
    // release() gives up the unique_ptr's ownership without deleting, and from then on the
    // reference count decides how long the object lives.
    return com_ptr<T>(std::make_unique<T>(std::forward<Arguments>(arguments)...).release());
}

}  // namespace

// The "unexpected" line is written before the refusal, so the call shows in the log even if the
// launcher ignores E_NOTIMPL.
HRESULT not_used(const char* name) {
    log_event({L"unexpected", widen(name)});
    return E_NOTIMPL;
}

// Environment.

HRESULT test_environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    log_event({L"environment.CreateCoreWebView2Controller", window_class(parent)});
    if (!handler) return E_POINTER;
    // TORVALE_TEST_RUNTIME_FAIL=controller-refused: the request is refused at once.
    if (fails_at(L"controller-refused")) {
        // The handler is not invoked on this path; the failed return value is the only report the
        // caller gets.
        log_event({L"environment.CreateCoreWebView2Controller.refused"});
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    // TORVALE_TEST_RUNTIME_FAIL=controller: the parent window cannot take a web view.
    const bool fail = fails_at(L"controller");
    // The caller may let go of its handler once this method returns, so the scheduled work carries
    // its own reference.
    const auto kept = com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    later([kept, parent, fail] {
        if (fail) {
            // The failure comes with a null controller, so the handler has to look at the result
            // before it uses the pointer.
            log_event({L"controller_completed", number_text(kept->Invoke(E_ABORT, nullptr)), L"failed"});
            return;
        }
        const auto controller = make_object<test_controller>(parent);
        // The local reference ends with this lambda. A handler that wants the controller must take
        // its own reference during Invoke; otherwise "controller.destroyed" follows right after
        // the completion line.
        const HRESULT result = kept->Invoke(S_OK, controller.get());
        log_event({L"controller_completed", number_text(result)});
    });
    return S_OK;
}

HRESULT test_environment::CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, void**) {
    return not_used("CreateWebResourceResponse");
}
HRESULT test_environment::get_BrowserVersionString(LPWSTR* version) {
    return hand_out_text(L"test runtime", version);
}
HRESULT test_environment::add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) {
    return not_used("add_NewBrowserVersionAvailable");
}
HRESULT test_environment::remove_NewBrowserVersionAvailable(EventRegistrationToken) {
    return not_used("remove_NewBrowserVersionAvailable");
}

// Settings: every put is recorded with its value.

#define TEST_RUNTIME_SETTING(name)                                                                           \
    HRESULT test_settings::get_##name(BOOL* value) {                                                         \
        *value = TRUE;                                                                                       \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT test_settings::put_##name(BOOL value) {                                                          \
        log_event({L"settings.put_" #name, flag(value)});                                                    \
        return S_OK;                                                                                         \
    }
// The getters answer TRUE whatever was put before, so a value the launcher sets can be seen only
// in the log.
TEST_RUNTIME_SETTING(IsScriptEnabled)
TEST_RUNTIME_SETTING(IsWebMessageEnabled)
TEST_RUNTIME_SETTING(AreDefaultScriptDialogsEnabled)
TEST_RUNTIME_SETTING(IsStatusBarEnabled)
TEST_RUNTIME_SETTING(AreDevToolsEnabled)
TEST_RUNTIME_SETTING(AreDefaultContextMenusEnabled)
TEST_RUNTIME_SETTING(AreHostObjectsAllowed)
TEST_RUNTIME_SETTING(IsZoomControlEnabled)
TEST_RUNTIME_SETTING(IsBuiltInErrorPageEnabled)
#undef TEST_RUNTIME_SETTING

// Controller.

test_controller::test_controller(HWND parent) : parent_(parent), view_(make_object<test_web_view>()) {}

// The body runs before the members are released, so this line comes ahead of "web_view.destroyed"
// when the controller holds the last reference to the view.
test_controller::~test_controller() {
    log_event({L"controller.destroyed", closed_ ? L"closed" : L"not closed"});
}

// Compares the bounds with the parent's client area at this moment and stores nothing. With a
// client area of 1280 by 720, the bounds 0, 0, 1280, 720 are logged as "client", and a right edge
// of 1279 as "not client".
HRESULT test_controller::put_Bounds(RECT bounds) {
    RECT client{};
    GetClientRect(parent_, &client);
    const bool fills = EqualRect(&bounds, &client);
    log_event({L"controller.put_Bounds", number_text(bounds.left), number_text(bounds.top),
               number_text(bounds.right), number_text(bounds.bottom), fills ? L"client" : L"not client"});
    return S_OK;
}

// Logs the window's present place in screen coordinates, so the log shows whether the notice came
// before or after a move.
HRESULT test_controller::NotifyParentWindowPositionChanged() {
    RECT place{};
    GetWindowRect(parent_, &place);
    log_event(
        {L"controller.NotifyParentWindowPositionChanged", number_text(place.left), number_text(place.top)});
    return S_OK;
}

// Records whether the parent window still exists: a controller closed after it is gone hangs or
// fails on a real runtime.
HRESULT test_controller::Close() {
    log_event({L"controller.Close", window_class(parent_)});
    // Closing only sets this mark for the destructor's log line; the view is kept and its events
    // can still be fired.
    closed_ = true;
    return S_OK;
}

HRESULT test_controller::get_CoreWebView2(ICoreWebView2** web_view) {
    log_event({L"controller.get_CoreWebView2"});
    if (!web_view) return E_POINTER;
    // The caller receives a reference of its own. Without it, the caller's Release would use up
    // the one view_ holds and leave view_ pointing at a destroyed object.
    view_->AddRef();
    *web_view = view_.get();
    return S_OK;
}

// Web view.

test_web_view::~test_web_view() {
    log_event({L"web_view.destroyed"});
}

// Makes a new settings object on each call and passes its reference to the caller through
// detach(). Nothing is lost between calls, since the settings keep no values.
HRESULT test_web_view::get_Settings(ICoreWebView2Settings** settings) {
    log_event({L"web_view.get_Settings"});
    if (!settings) return E_POINTER;
    *settings = make_object<test_settings>().detach();
    return S_OK;
}

HRESULT test_web_view::get_Source(LPWSTR* uri) {
    return hand_out_text(source_, uri);
}

HRESULT test_web_view::Navigate(LPCWSTR uri) {
    const std::wstring address = uri ? uri : L"";
    log_event({L"web_view.Navigate", address});
    // The closure holds the view through self and a copy of the address, because by the time it
    // runs the launcher may have released the view and the caller's uri may be gone. The false
    // marks the navigation as not started by the user.
    later([self = com_ptr<test_web_view>::share(this), address] { self->fire_navigation(address, false); });
    return S_OK;
}

HRESULT test_web_view::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                              EventRegistrationToken* token) {
    log_event({L"web_view.add_NavigationStarting"});
    if (!handler || !token) return E_POINTER;
    navigation_handlers_.push_back(com_ptr<ICoreWebView2NavigationStartingEventHandler>::share(handler));
    // The token is the handler's position counted from 1: the first gets 1, the second 2. Handlers
    // are never removed, so no number is given twice within one event; the other events count
    // separately.
    token->value = static_cast<INT64>(navigation_handlers_.size());
    return S_OK;
}

HRESULT test_web_view::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                              EventRegistrationToken* token) {
    log_event({L"web_view.add_WebMessageReceived"});
    if (!handler || !token) return E_POINTER;
    message_handlers_.push_back(com_ptr<ICoreWebView2WebMessageReceivedEventHandler>::share(handler));
    token->value = static_cast<INT64>(message_handlers_.size());
    return S_OK;
}

HRESULT test_web_view::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                              EventRegistrationToken* token) {
    log_event({L"web_view.add_NewWindowRequested"});
    if (!handler || !token) return E_POINTER;
    new_window_handlers_.push_back(com_ptr<ICoreWebView2NewWindowRequestedEventHandler>::share(handler));
    token->value = static_cast<INT64>(new_window_handlers_.size());
    return S_OK;
}

HRESULT test_web_view::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                         EventRegistrationToken* token) {
    log_event({L"web_view.add_ProcessFailed"});
    if (!handler || !token) return E_POINTER;
    failure_handlers_.push_back(com_ptr<ICoreWebView2ProcessFailedEventHandler>::share(handler));
    token->value = static_cast<INT64>(failure_handlers_.size());
    return S_OK;
}

void test_web_view::fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    log_event({L"event.ProcessFailed", number_text(kind)});
    const auto args = make_object<process_failed_args>(kind);
    // A copy: a handler may let the web view go.
    const auto handlers = failure_handlers_;
    for (const auto& handler : handlers) handler->Invoke(this, args.get());
}

// The text is neither parsed nor checked, so malformed JSON is recorded and accepted as well; null
// is recorded as an empty post.
HRESULT test_web_view::PostWebMessageAsJson(LPCWSTR json) {
    const std::wstring text = json ? json : L"";
    log_event({L"web_view.PostWebMessageAsJson", text});
    posts_.push_back(text);
    return S_OK;
}

HRESULT test_web_view::SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                         COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) {
    // Tested ahead of the log line, because host and folder are turned into strings there and a
    // null pointer cannot be.
    if (!host || !folder) return E_INVALIDARG;
    log_event({L"web_view.SetVirtualHostNameToFolderMapping", host, folder, number_text(access)});
    // Mapping the same host again replaces its folder. Whether the folder exists is not looked at
    // here; a wrong one shows up as "missing" when a page is loaded.
    mappings_[host] = folder;
    return S_OK;
}

std::wstring test_web_view::mapped_file(const std::wstring& uri) const {
    const std::wstring scheme = L"https://";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is case-sensitive, and http or file addresses end here.
    if (uri.rfind(scheme, 0) != 0) return {};
    const std::size_t slash = uri.find(L'/', scheme.size());
    // Without a slash the count is npos less 8, still far beyond the end, and substr cuts it to
    // the rest of the address.
    const std::wstring host = uri.substr(scheme.size(), slash - scheme.size());
    // The key is everything up to the slash, so an address with a port, such as
    // launcher.torvale.example:8443, does not find the mapping made without one.
    const auto found = mappings_.find(host);
    if (found == mappings_.end()) return {};
    std::wstring path = slash == uri.npos ? L"" : uri.substr(slash + 1);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    std::wstring folder = found->second;
    // The folder may be mapped with or without its closing backslash; either way exactly one is
    // left before the path if it had at most one.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder + path;
}

// The sender is given by the caller and not taken from source_, so a message can be played as
// coming from an address other than the page shown.
void test_web_view::fire_word(const std::wstring& sender, const std::wstring& message, bool is_string) {
    log_event({L"event.WebMessageReceived", sender, message, is_string ? L"string" : L"json"});
    for (const auto& handler : message_handlers_) {
        const auto args = make_object<message_args>(sender, message, is_string);
        handler->Invoke(this, args.get());
    }
}

// The handlers run first because their answer decides the rest: a cancelled navigation leaves
// source_ alone, looks up no file and cannot start the script.
void test_web_view::fire_navigation(const std::wstring& uri, bool user_initiated) {
    const auto args = make_object<navigation_args>(uri, user_initiated);
    for (const auto& handler : navigation_handlers_) handler->Invoke(this, args.get());
    log_event({L"event.NavigationStarting", uri, args->cancelled() ? L"cancelled" : L"went ahead"});
    if (args->cancelled()) return;
    // Set before the file is looked up, so get_Source reports the new address even when the host
    // is not mapped or the file is missing.
    source_ = uri;
    const std::wstring file = mapped_file(uri);
    // An empty name means that the address is not https or its host is not mapped, so the view has
    // left the page. A mapped host with no such file is logged as "missing" further down.
    if (file.empty()) {
        log_event({L"page.left", uri});
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool found = GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
    log_event({L"page.loaded", uri, file, found ? number_text(data.nFileSizeLow) : L"missing"});
    // The flag is set before the call, so a navigation played from within page_loaded cannot start
    // the script again. A missing file leaves it unset, and a later navigation that finds its file
    // can still start the script.
    if (found && !loaded_once_) {
        loaded_once_ = true;
        page_loaded(*this);
    }
}

// Only the handlers' answer is logged; no window is made and source_ stays as it is, whatever they
// decide.
void test_web_view::fire_new_window(const std::wstring& uri) {
    const auto args = make_object<new_window_args>(uri);
    for (const auto& handler : new_window_handlers_) handler->Invoke(this, args.get());
    log_event({L"event.NewWindowRequested", uri, args->handled() ? L"handled" : L"opened a window"});
}
