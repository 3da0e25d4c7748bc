/*
 * Puts WebView2's COM interfaces in front of one bridge connection, so a host written for WebView2
 * drives a Chromium behind that bridge. The session is the hub: the web view's requests leave
 * through send, and the bridge's events come back through take, which settles a waiting
 * environment or controller handler or passes the event on to the attached web view. The COM
 * objects hold the session by shared_ptr while the session knows the view by plain pointer, so the
 * two do not keep each other alive. Once a session has failed it stays failed.
 */
#pragma once
// The runtime's objects, backed by the bridge: an environment is one connection (one Chromium), a
// controller and its web view are that Chromium's one page. Every method is called on the thread
// that made the environment, and every completion and event is raised there.

#include "connection.h"
#include "event_args.h"
#include "launcher/webview/webview2.h"
#include "launcher/win32/com_object.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// Declared ahead because the session points at the view, while the view's own class below needs
// the session.
class chromium_web_view;

// Makes a runtime object and hands out its first reference as the object itself.
template <class T, class... Arguments>
com_ptr<T> make_object(Arguments&&... arguments) {
    // The unique_ptr only carries the new object to com_ptr, which takes the raw pointer over. An
    // extra AddRef here would leave a reference that nobody releases.
    return com_ptr<T>(std::make_unique<T>(std::forward<Arguments>(arguments)...).release());
}

// One connection to the bridge and what waits for its answers.
class runtime_session : public std::enable_shared_from_this<runtime_session> {
public:
    // Connects and asks the bridge for a browser; null when no bridge answers.
    static std::shared_ptr<runtime_session>
    start(const std::wstring& user_data_folder,
          com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler);

    // Session and view state has no lock, so the view checks this before it reads the rest and
    // answers RPC_E_WRONG_THREAD when it is false.
    bool on_own_thread() const { return GetCurrentThreadId() == thread_; }
    // Turns true when the environment is refused, the browser process exits or the line closes,
    // and never goes back. The failure of another process, such as a renderer, leaves it false.
    bool failed() const { return failed_; }
    // 0 until the bridge has answered for the environment, and also when that answer carries no
    // browser_pid.
    UINT32 browser_pid() const { return browser_pid_; }
    const std::wstring& version() const { return version_; }

    // False when there is no connection or the connection does not take the line. True says
    // nothing about how the bridge will answer; that comes later through take.
    bool send(const std::string& line);
    // Takes one request at a time: false while an earlier controller is still awaited or after the
    // session has failed, and the handler is then not kept. The parent window is checked when the
    // answer comes, not here.
    bool ask_controller(HWND parent,
                        com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler);

    // The page's web view, which hears the page's events; one at a time.
    void attach(chromium_web_view* view) { view_ = view; }
    // Clears the pointer only if it still names this view, so an old view destroyed after a newer
    // one was attached does not cut the newer one off from its events.
    void detach(chromium_web_view* view);

private:
    // Entry point for whatever the connection reports. With closed set, the event is not looked at
    // and the session goes straight to line_lost.
    void take(const json_value& event, bool closed);
    // Answers the host's environment handler once: a later environment event finds no handler
    // waiting and changes nothing but the session's hold on itself.
    void environment_answered(const json_value& event);
    void controller_answered(const json_value& event);
    void line_lost();

    // Null until start has opened it, which is why send tests it. Its callback holds the session
    // weakly, as a strong hold would tie the two together for good.
    std::unique_ptr<bridge_connection> connection_;
    // While the host waits for an environment or a controller, nothing of the host may hold the
    // session (the host need not keep the environment): it holds itself until it answers.
    std::shared_ptr<runtime_session> self_while_waiting_;
    // Set while the session is constructed, so the thread that calls start becomes the session's
    // own thread.
    DWORD thread_ = GetCurrentThreadId();
    // Set only while an answer is due. The two waiting handlers also serve as the record of what
    // is pending: a closed line fails whichever of them is set.
    com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environment_waiting_;
    com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controller_waiting_;
    // Kept from the request to the answer, since the window may be destroyed in between.
    HWND controller_parent_ = nullptr;
    // Not owned. The view attaches itself in its constructor and detaches in its destructor, so
    // the pointer does not outlive it. Null means that page events are dropped.
    chromium_web_view* view_ = nullptr;
    // Filled from the environment's answer before the environment object is made, so the object
    // never sees it unset; empty if the bridge named no version.
    std::wstring version_;
    UINT32 browser_pid_ = 0;
    bool failed_ = false;
};

// What the host receives from the first answer. It holds the session, which by then has let go of
// itself, so this reference is what keeps the connection open until a controller is asked for.
class chromium_environment final : public com_object<chromium_environment, ICoreWebView2Environment> {
public:
    explicit chromium_environment(std::shared_ptr<runtime_session> session) : session_(std::move(session)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, void**) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override;

private:
    std::shared_ptr<runtime_session> session_;
};

// The page's switches as the host sees them. The web view makes one such object and hands out the
// same one on each get_Settings, so a value put through one pointer is seen through another.
class chromium_settings final : public com_object<chromium_settings, ICoreWebView2Settings> {
public:
    explicit chromium_settings(std::shared_ptr<runtime_session> session) : session_(std::move(session)) {}

// Writes the getter and setter pair for one setting. IsScriptEnabled, for example, becomes
// get_IsScriptEnabled, which calls get(setting::IsScriptEnabled, value), and put_IsScriptEnabled,
// which also passes the text "IsScriptEnabled". The name must therefore match the interface's
// method and the enum below letter for letter.
#define CHROMIUM_RUNTIME_SETTING(name)                                                                       \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                                             \
        return get(setting::name, value);                                                                    \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                                              \
        return put(setting::name, #name, value);                                                             \
    }
    CHROMIUM_RUNTIME_SETTING(IsScriptEnabled)
    CHROMIUM_RUNTIME_SETTING(IsWebMessageEnabled)
    CHROMIUM_RUNTIME_SETTING(AreDefaultScriptDialogsEnabled)
    CHROMIUM_RUNTIME_SETTING(IsStatusBarEnabled)
    CHROMIUM_RUNTIME_SETTING(AreDevToolsEnabled)
    CHROMIUM_RUNTIME_SETTING(AreDefaultContextMenusEnabled)
    CHROMIUM_RUNTIME_SETTING(AreHostObjectsAllowed)
    CHROMIUM_RUNTIME_SETTING(IsZoomControlEnabled)
    CHROMIUM_RUNTIME_SETTING(IsBuiltInErrorPageEnabled)
#undef CHROMIUM_RUNTIME_SETTING

private:
    // Positions in values_, counted from 0, so setting_count comes out as 9 and sizes the array. A
    // new setting goes before setting_count.
    enum setting {
        IsScriptEnabled,
        IsWebMessageEnabled,
        AreDefaultScriptDialogsEnabled,
        IsStatusBarEnabled,
        AreDevToolsEnabled,
        AreDefaultContextMenusEnabled,
        AreHostObjectsAllowed,
        IsZoomControlEnabled,
        IsBuiltInErrorPageEnabled,
        setting_count
    };
    HRESULT get(setting which, BOOL* value) const;
    // Gets the name as text besides the index, because an enum value cannot give its own name at
    // run time.
    HRESULT put(setting which, const char* name, BOOL value);

    std::shared_ptr<runtime_session> session_;
    // One TRUE for each name in the enum. A setting added without its TRUE here would start as
    // zero, which is FALSE.
    std::array<BOOL, setting_count> values_{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
};

// Handlers of one event, with the tokens that name them for removal.
template <class Handler>
class handler_list {
public:
    // Refuses a null token as well as a null handler: without the token the host could never
    // remove what it added.
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        // Counts up before use, so the first token is 1 and a zeroed token names nothing. Numbers
        // are not used again: add, add, remove 1, add gives 1, 2 and then 3, and a stale token
        // cannot remove a newer handler.
        token->value = ++last_token_;
        entries_.push_back({last_token_, com_ptr<Handler>::share(handler)});
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        // An unknown or already removed token matches no entry and still gives S_OK, so removing
        // twice is harmless. The same handler added twice has two tokens and loses only the one
        // named.
        std::erase_if(entries_, [&](const auto& entry) { return entry.token == token.value; });
        return S_OK;
    }
    // A copy, so a handler that adds or removes handlers does not disturb the round.
    std::vector<com_ptr<Handler>> current() const {
        // The copies hold their own references, so a handler removed in the middle of a round
        // stays alive and is still called in that round. One added in the middle is first called
        // for the next event.
        std::vector<com_ptr<Handler>> handlers;
        for (const auto& entry : entries_) handlers.push_back(entry.handler);
        return handlers;
    }

private:
    // Ties a reference to the number the host knows it by; erasing the entry drops that reference.
    struct entry {
        INT64 token;
        com_ptr<Handler> handler;
    };
    std::vector<entry> entries_;
    INT64 last_token_ = 0;
};

// Gives an interface method a body that only refuses. COM needs a function in every slot of the
// table, and a pure virtual left over would make the class abstract. The parameters come in their
// own parentheses so that their commas do not split the macro's argument: (GoBack, ()) becomes
// GoBack () override. Out parameters are left untouched, so a host must look at the result first.
#define CHROMIUM_RUNTIME_NOT_OFFERED(name, parameters)                                                       \
    HRESULT STDMETHODCALLTYPE name parameters override {                                                     \
        return E_NOTIMPL;                                                                                    \
    }

// The page as the host sees it. Calls that act on the page pass usable and then become one line to
// the bridge; what the page does comes back through take and goes to the handler lists. The
// interfaces extend one another, so one set of methods serves the three.
class chromium_web_view final
    : public com_object<chromium_web_view, ICoreWebView2_3, ICoreWebView2_2, ICoreWebView2> {
public:
    explicit chromium_web_view(std::shared_ptr<runtime_session> session);
    // Detaches from the session, which would otherwise keep a pointer to freed memory.
    ~chromium_web_view();

    // The page's events from the bridge, and the end of the controller.
    void take(const std::string& kind, const json_value& event);
    // Called by the session for a reported process failure and for a lost line. It tells the
    // handlers only; the session has already marked itself failed if the browser is gone.
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // One way: nothing sets closed_ back. From then on usable refuses calls and events no longer
    // reach the handlers, though the object itself lives on while someone holds a reference.
    void close() { closed_ = true; }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
        LPCWSTR host, LPCWSTR folder, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) override;
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) override;

    // From here on the methods exist to fill the interfaces' tables. Moving one to the working
    // methods above means removing its line here, as two definitions would not compile.
    CHROMIUM_RUNTIME_NOT_OFFERED(NavigateToString, (LPCWSTR))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_ContentLoading, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_ContentLoading, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_SourceChanged, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_SourceChanged, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_HistoryChanged, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_HistoryChanged, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_NavigationCompleted, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_NavigationCompleted, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_FrameNavigationStarting, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_FrameNavigationStarting, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_FrameNavigationCompleted, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_FrameNavigationCompleted, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_ScriptDialogOpening, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_ScriptDialogOpening, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_PermissionRequested, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_PermissionRequested, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(AddScriptToExecuteOnDocumentCreated, (LPCWSTR, void*))
    CHROMIUM_RUNTIME_NOT_OFFERED(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR))
    CHROMIUM_RUNTIME_NOT_OFFERED(ExecuteScript, (LPCWSTR, void*))
    CHROMIUM_RUNTIME_NOT_OFFERED(CapturePreview, (INT32, IStream*, void*))
    CHROMIUM_RUNTIME_NOT_OFFERED(Reload, ())
    CHROMIUM_RUNTIME_NOT_OFFERED(CallDevToolsProtocolMethod, (LPCWSTR, LPCWSTR, void*))
    CHROMIUM_RUNTIME_NOT_OFFERED(get_CanGoBack, (BOOL*))
    CHROMIUM_RUNTIME_NOT_OFFERED(get_CanGoForward, (BOOL*))
    CHROMIUM_RUNTIME_NOT_OFFERED(GoBack, ())
    CHROMIUM_RUNTIME_NOT_OFFERED(GoForward, ())
    CHROMIUM_RUNTIME_NOT_OFFERED(GetDevToolsProtocolEventReceiver, (LPCWSTR, void**))
    CHROMIUM_RUNTIME_NOT_OFFERED(Stop, ())
    CHROMIUM_RUNTIME_NOT_OFFERED(add_DocumentTitleChanged, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_DocumentTitleChanged, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(get_DocumentTitle, (LPWSTR*))
    CHROMIUM_RUNTIME_NOT_OFFERED(AddHostObjectToScript, (LPCWSTR, VARIANT*))
    CHROMIUM_RUNTIME_NOT_OFFERED(RemoveHostObjectFromScript, (LPCWSTR))
    CHROMIUM_RUNTIME_NOT_OFFERED(OpenDevToolsWindow, ())
    CHROMIUM_RUNTIME_NOT_OFFERED(add_ContainsFullScreenElementChanged, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_ContainsFullScreenElementChanged, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(get_ContainsFullScreenElement, (BOOL*))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_WebResourceRequested, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_WebResourceRequested, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(AddWebResourceRequestedFilter, (LPCWSTR, INT32))
    CHROMIUM_RUNTIME_NOT_OFFERED(RemoveWebResourceRequestedFilter, (LPCWSTR, INT32))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_WindowCloseRequested, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_WindowCloseRequested, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_WebResourceResponseReceived, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_WebResourceResponseReceived, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(NavigateWithWebResourceRequest, (void*))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_DOMContentLoaded, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_DOMContentLoaded, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(get_CookieManager, (void**))
    CHROMIUM_RUNTIME_NOT_OFFERED(get_Environment, (ICoreWebView2Environment**))
    CHROMIUM_RUNTIME_NOT_OFFERED(TrySuspend, (void*))
    CHROMIUM_RUNTIME_NOT_OFFERED(Resume, ())
    CHROMIUM_RUNTIME_NOT_OFFERED(get_IsSuspended, (BOOL*))

private:
    // S_OK when a call may go to the bridge now; the runtime's refusal otherwise.
    HRESULT usable() const;
    // These three turn one bridge event into arguments and a round of handlers. The last two must
    // also send a decision back, so they may not return before the round is over without
    // answering.
    void page_posted(const json_value& event);
    void navigation_starting(const json_value& event);
    void new_window_requested(const json_value& event);

    // Declared before settings_ because members are initialized in this order and settings_ is
    // built from it.
    std::shared_ptr<runtime_session> session_;
    com_ptr<chromium_settings> settings_;
    // The address last reported by the bridge, about:blank until then. Navigate does not touch it,
    // so get_Source may still give the old address right after a Navigate.
    std::wstring source_ = L"about:blank";
    // A list for each event, with its own count of tokens. Token 1 may exist in several lists at
    // once, so a token is good only for the remove method that matches its add.
    handler_list<ICoreWebView2NavigationStartingEventHandler> navigation_handlers_;
    handler_list<ICoreWebView2WebMessageReceivedEventHandler> message_handlers_;
    handler_list<ICoreWebView2NewWindowRequestedEventHandler> new_window_handlers_;
    handler_list<ICoreWebView2ProcessFailedEventHandler> failure_handlers_;
    bool closed_ = false;
};

// Made by the session when the bridge has answered and the parent window still exists. It owns the
// web view, so a host that keeps only the controller keeps the page's events coming.
class chromium_controller final : public com_object<chromium_controller, ICoreWebView2Controller> {
public:
    chromium_controller(std::shared_ptr<runtime_session> session, HWND parent);
    ~chromium_controller();

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override;
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override;
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(INT32 reason) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;

    CHROMIUM_RUNTIME_NOT_OFFERED(add_ZoomFactorChanged, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_ZoomFactorChanged, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_MoveFocusRequested, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_MoveFocusRequested, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_GotFocus, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_GotFocus, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_LostFocus, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_LostFocus, (EventRegistrationToken))
    CHROMIUM_RUNTIME_NOT_OFFERED(add_AcceleratorKeyPressed, (void*, EventRegistrationToken*))
    CHROMIUM_RUNTIME_NOT_OFFERED(remove_AcceleratorKeyPressed, (EventRegistrationToken))

private:
    HRESULT usable() const;

    std::shared_ptr<runtime_session> session_;
    // A plain window handle, with no ownership: the window belongs to the host and may be
    // destroyed first.
    HWND parent_;
    com_ptr<chromium_web_view> view_;
    // Empty, 0 by 0 at the origin, until the host gives the page a size.
    RECT bounds_{};
    BOOL visible_ = TRUE;
    double zoom_ = 1.0;
    bool closed_ = false;
};
#undef CHROMIUM_RUNTIME_NOT_OFFERED

// Whether a connection was ever made: from then on a reading thread and a window run this
// library's code, so it must stay loaded (DllCanUnloadNow).
extern bool connection_made;
