/*
 * Declares the COM objects that answer for WebView2 in the launcher's tests: an environment hands
 * out a controller, the controller holds a web view, and the web view hands out settings. Each of
 * them carries an object_count, and the total is one of the two things DllCanUnloadNow looks at.
 * Methods the launcher is expected to use have bodies of their own, and the remaining slots are
 * filled by a macro that logs the call and fails it. The fire_ methods run the other way, from the
 * runtime to the handlers the launcher registered.
 */
#pragma once
// The test runtime's objects: the same interfaces the launcher declares, each call recorded.

#include "launcher/webview/webview2.h"
#include "launcher/win32/com_object.h"

#include <map>
#include <string>
#include <vector>

// How many of the runtime's objects are alive (DllCanUnloadNow).
extern long live_objects;

// Kept as a member, it ties the count to its owner's lifetime: a controller and its web view alive
// together add 2. Copying is deleted because a default copy would not raise the count, yet its
// destructor would lower it.
struct object_count {
    object_count() { ++live_objects; }
    object_count(const object_count&) = delete;
    ~object_count() { --live_objects; }
};

// A slot the launcher should never call: recorded, and refused.
HRESULT not_used(const char* name);

// Named ahead of its definition because page_loaded takes a reference to it.
class test_web_view;

// Starts the script (once) when the page has loaded; set by the script player.
void page_loaded(test_web_view& view);

// Keeps no state but its count. The scheduled work captures the handler and the parent window, not
// the environment, so the launcher may release the environment while a controller is still on its
// way.
class test_environment final : public com_object<test_environment, ICoreWebView2Environment> {
public:
    // S_OK means only that the request was taken; the controller, or a failure with a null
    // pointer, comes later through the handler. When the call itself fails, nothing has been
    // scheduled and the handler stays silent.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, void**) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override;

private:
    object_count count_;
};

// Holds none of the values put into it, so one settings object is as good as another and
// get_Settings can make a new one each time.
class test_settings final : public com_object<test_settings, ICoreWebView2Settings> {
public:
// Declares the getter and setter of one setting. The bodies come from a macro of the same name in
// objects.cpp with a list of its own, so a setting has to be added in both places, or the build
// fails.
#define TEST_RUNTIME_SETTING(name)                                                                           \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override;                                              \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override;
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

private:
    object_count count_;
};

// The page depends on SetVirtualHostNameToFolderMapping, which belongs to the ICoreWebView2_3
// interface: without a mapping no address leads to a file, and the script never starts.
class test_web_view final
    : public com_object<test_web_view, ICoreWebView2_3, ICoreWebView2_2, ICoreWebView2> {
public:
    ~test_web_view();

    // What the script plays, as the page or the player would cause it.
    void fire_word(const std::wstring& sender, const std::wstring& message, bool is_string);
    // Calls the handlers before it returns, unlike Navigate, which gets here through later(). The
    // user_initiated value reaches them through get_IsUserInitiated.
    void fire_navigation(const std::wstring& uri, bool user_initiated);
    void fire_new_window(const std::wstring& uri);
    // Calls a copy of the handler list, so the list being iterated outlives the view's own if a
    // handler lets the view go.
    void fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

    // Everything posted to the page, in order.
    const std::vector<std::wstring>& posts() const { return posts_; }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    // Answers about:blank until a navigation has gone ahead, and after a cancelled one still gives
    // the earlier address.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    // Returns S_OK before any handler has been asked, so success says nothing about whether the
    // navigation will go ahead or its file exists.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    // A handler sees only navigations fired after it was added. Both pointers are required: if
    // either is null, E_POINTER is returned and nothing is registered.
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    // The mapping is read when a navigation fires, not when Navigate is called, so it has to be
    // made before the scheduled navigation runs.
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
        LPCWSTR host, LPCWSTR folder, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) override;

// The parameter list is passed with its parentheses, so name and parameters side by side form the
// signature: Reload with () becomes Reload(). The name is also turned into the text that not_used
// logs.
#define TEST_RUNTIME_NOT_USED(name, parameters)                                                              \
    HRESULT STDMETHODCALLTYPE name parameters override {                                                     \
        return not_used(#name);                                                                              \
    }
    // The remove_ methods are refused as well, so a registered handler stays until the view is
    // destroyed. Events that are never played refuse their add_ call, so a launcher that starts to
    // wait for one shows up in the log.
    TEST_RUNTIME_NOT_USED(NavigateToString, (LPCWSTR))
    TEST_RUNTIME_NOT_USED(remove_NavigationStarting, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_ContentLoading, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_ContentLoading, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_SourceChanged, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_SourceChanged, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_HistoryChanged, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_HistoryChanged, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_NavigationCompleted, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_NavigationCompleted, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_FrameNavigationStarting, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_FrameNavigationStarting, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_FrameNavigationCompleted, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_FrameNavigationCompleted, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_ScriptDialogOpening, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_ScriptDialogOpening, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_PermissionRequested, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_PermissionRequested, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(remove_ProcessFailed, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(AddScriptToExecuteOnDocumentCreated, (LPCWSTR, void*))
    TEST_RUNTIME_NOT_USED(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR))
    TEST_RUNTIME_NOT_USED(ExecuteScript, (LPCWSTR, void*))
    TEST_RUNTIME_NOT_USED(CapturePreview, (INT32, IStream*, void*))
    TEST_RUNTIME_NOT_USED(Reload, ())
    TEST_RUNTIME_NOT_USED(PostWebMessageAsString, (LPCWSTR))
    TEST_RUNTIME_NOT_USED(remove_WebMessageReceived, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(CallDevToolsProtocolMethod, (LPCWSTR, LPCWSTR, void*))
    TEST_RUNTIME_NOT_USED(get_BrowserProcessId, (UINT32*))
    TEST_RUNTIME_NOT_USED(get_CanGoBack, (BOOL*))
    TEST_RUNTIME_NOT_USED(get_CanGoForward, (BOOL*))
    TEST_RUNTIME_NOT_USED(GoBack, ())
    TEST_RUNTIME_NOT_USED(GoForward, ())
    TEST_RUNTIME_NOT_USED(GetDevToolsProtocolEventReceiver, (LPCWSTR, void**))
    TEST_RUNTIME_NOT_USED(Stop, ())
    TEST_RUNTIME_NOT_USED(remove_NewWindowRequested, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_DocumentTitleChanged, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_DocumentTitleChanged, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(get_DocumentTitle, (LPWSTR*))
    TEST_RUNTIME_NOT_USED(AddHostObjectToScript, (LPCWSTR, VARIANT*))
    TEST_RUNTIME_NOT_USED(RemoveHostObjectFromScript, (LPCWSTR))
    TEST_RUNTIME_NOT_USED(OpenDevToolsWindow, ())
    TEST_RUNTIME_NOT_USED(add_ContainsFullScreenElementChanged, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_ContainsFullScreenElementChanged, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(get_ContainsFullScreenElement, (BOOL*))
    TEST_RUNTIME_NOT_USED(add_WebResourceRequested, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_WebResourceRequested, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(AddWebResourceRequestedFilter, (LPCWSTR, INT32))
    TEST_RUNTIME_NOT_USED(RemoveWebResourceRequestedFilter, (LPCWSTR, INT32))
    TEST_RUNTIME_NOT_USED(add_WindowCloseRequested, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_WindowCloseRequested, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_WebResourceResponseReceived, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_WebResourceResponseReceived, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(NavigateWithWebResourceRequest, (void*))
    TEST_RUNTIME_NOT_USED(add_DOMContentLoaded, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_DOMContentLoaded, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(get_CookieManager, (void**))
    TEST_RUNTIME_NOT_USED(get_Environment, (ICoreWebView2Environment**))
    TEST_RUNTIME_NOT_USED(TrySuspend, (void*))
    TEST_RUNTIME_NOT_USED(Resume, ())
    TEST_RUNTIME_NOT_USED(get_IsSuspended, (BOOL*))
    TEST_RUNTIME_NOT_USED(ClearVirtualHostNameToFolderMapping, (LPCWSTR))

private:
    // The mapped file an address of a mapped host names, or "" when the host is not mapped.
    std::wstring mapped_file(const std::wstring& uri) const;

    // Members are destroyed in reverse order, so as the first one this is the last to go: the view
    // is still counted while its handlers are being released.
    object_count count_;
    std::wstring source_ = L"about:blank";
    // Host name to folder, both as the launcher gave them; the lookup compares the host exactly,
    // including its case.
    std::map<std::wstring, std::wstring> mappings_;
    // These references keep the handlers alive as long as the view. A handler that held a
    // reference back to the view would keep both alive, since nothing here empties the lists.
    std::vector<com_ptr<ICoreWebView2NavigationStartingEventHandler>> navigation_handlers_;
    std::vector<com_ptr<ICoreWebView2WebMessageReceivedEventHandler>> message_handlers_;
    std::vector<com_ptr<ICoreWebView2NewWindowRequestedEventHandler>> new_window_handlers_;
    std::vector<com_ptr<ICoreWebView2ProcessFailedEventHandler>> failure_handlers_;
    std::vector<std::wstring> posts_;
    // Belongs to this view, so a new controller brings a view that calls page_loaded again on its
    // first found page.
    bool loaded_once_ = false;
};

// Makes its web view in the constructor and holds one reference to it. A launcher that took its
// own through get_CoreWebView2 can keep the view alive after the controller is gone.
class test_controller final : public com_object<test_controller, ICoreWebView2Controller> {
public:
    explicit test_controller(HWND parent);
    ~test_controller();

    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    // Gives out the same view at each call, with a reference added that the caller has to release.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;

    // Uses the macro defined inside test_web_view, which is why it is undefined only after this
    // list.
    TEST_RUNTIME_NOT_USED(get_IsVisible, (BOOL*))
    TEST_RUNTIME_NOT_USED(put_IsVisible, (BOOL))
    TEST_RUNTIME_NOT_USED(get_Bounds, (RECT*))
    TEST_RUNTIME_NOT_USED(get_ZoomFactor, (double*))
    TEST_RUNTIME_NOT_USED(put_ZoomFactor, (double))
    TEST_RUNTIME_NOT_USED(add_ZoomFactorChanged, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_ZoomFactorChanged, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(SetBoundsAndZoomFactor, (RECT, double))
    TEST_RUNTIME_NOT_USED(MoveFocus, (INT32))
    TEST_RUNTIME_NOT_USED(add_MoveFocusRequested, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_MoveFocusRequested, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_GotFocus, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_GotFocus, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_LostFocus, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_LostFocus, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(add_AcceleratorKeyPressed, (void*, EventRegistrationToken*))
    TEST_RUNTIME_NOT_USED(remove_AcceleratorKeyPressed, (EventRegistrationToken))
    TEST_RUNTIME_NOT_USED(get_ParentWindow, (HWND*))
    TEST_RUNTIME_NOT_USED(put_ParentWindow, (HWND))
#undef TEST_RUNTIME_NOT_USED

private:
    object_count count_;
    // A bare handle, not owned: the window can be destroyed first, and so Close looks at whether
    // it still exists before logging its class.
    HWND parent_;
    // Read only by the destructor's log line; no method refuses to work once it is set.
    bool closed_ = false;
    // Declared last and so released first, while count_ still counts the controller.
    com_ptr<test_web_view> view_;
};
