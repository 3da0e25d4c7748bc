/*
 * Lets C++ code call the WebView2 runtime, and be called by it, through COM vtables. Startup
 * passes through two handlers: the first receives an ICoreWebView2Environment, which creates a
 * controller for a window, and the second receives that controller. The controller gives access to
 * the ICoreWebView2 that navigates, exchanges messages and raises events. An add_ method registers
 * an event handler and yields the token its remove_ method takes back. Newer web view interfaces
 * extend ICoreWebView2 by inheritance and are reached through QueryInterface with the IID each
 * struct carries.
 */
#pragma once
// The launcher's own declarations of the WebView2 COM interfaces it talks to. They are written from
// the interfaces' binary layout: each struct lists its methods in vtable slot order, single
// inheritance, no virtual destructor, no overloads, so a C++ vtable matches the runtime's.
// Methods the launcher never calls keep their slot with a loose signature (void* for interfaces
// declared nowhere here): only their position counts. The slot of each method is written beside it.

#include <windows.h>

#include <eventtoken.h>
#include <objbase.h>

// The INT32 base fixes the size at four bytes, as the binary interface needs when a value is
// passed to SetVirtualHostNameToFolderMapping. The choice concerns requests from pages of another
// origin; pages served from the mapped host itself can read its files under all three values.
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : INT32 {
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
    // The middle course: another origin may still use a file as the source of a script or image
    // element, but a request subject to a CORS check, such as a cross-origin fetch, is refused.
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
};

// The handlers below name these types in their Invoke parameters before the definitions appear.
// Pointers to incomplete types are enough for that.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// Handlers: the launcher implements these (HANDLER); the runtime calls Invoke at slot 3.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Being static, the identifier adds neither a data member nor a vtable slot. An
    // implementation's QueryInterface has to answer to it as well as to IID_IUnknown.
    static constexpr IID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    // On failure the environment is null, so the result must be tested first. The pointer is only
    // lent for the duration of the call; keeping it longer needs AddRef.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;  // 3
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    static constexpr IID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    // Creation ends here, not when CreateCoreWebView2Controller returns. The controller has to be
    // kept with AddRef, because the web view goes away with the last reference to it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;  // 3
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    static constexpr IID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
    // Runs on the thread that created the web view, from its message loop, so slow work here holds
    // up later events and the window itself.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    static constexpr IID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    static constexpr IID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    // Called before a top-level page loads, and again when the server redirects, so an address
    // check made here sees redirect targets too. Frames inside the page are reported through
    // add_FrameNavigationStarting instead.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    static constexpr IID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
    // The kind in the arguments decides what can still be done with the sender: after a renderer
    // exit it can be reloaded, but after a browser process exit it is closed and its calls fail.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0;  // 3
};

// Event arguments.

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    static constexpr IID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
    // The callee allocates the strings returned through LPWSTR*, here and in the runtime's other
    // getters; the caller must free each with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;              // 3
    // Works whatever type of value the page posted. A posted string hi comes back as JSON, with
    // its quotation marks: "hi".
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;      // 4
    // Succeeds only if the page posted a string, which comes back without JSON quotation marks. An
    // object or a number makes the call fail, so the result must be tested before the text is
    // used.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;  // 5
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    static constexpr IID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                       // 3
    // Makes the given web view the target of the page's window.open. It must come from the same
    // environment as the opener and must not have been navigated yet.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;       // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;      // 5
    // TRUE keeps the runtime from opening a popup window of its own. A handler that sets neither
    // this nor a new window leaves that default in force.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                  // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;                 // 7
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;  // 8
    // Keeps the decision open after Invoke has returned, for example while a new controller is
    // being created. The runtime waits until the deferral is completed.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void** deferral) = 0;               // 9
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(void** features) = 0;        // 10
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    static constexpr IID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                       // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;         // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(void** headers) = 0;         // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                   // 7
    // The decision has to be made before Invoke returns: unlike the new window arguments, this
    // interface has no GetDeferral slot to postpone it.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                    // 8
    // Redirects keep the number of the navigation they belong to. Two calls that both report 7,
    // the second with IsRedirected set, are therefore one navigation and not two.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;               // 9
};

// Which of the runtime's processes failed. Later values name other helper processes, which the
// runtime starts again by itself.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : INT32 {
    // The gravest case: web views that shared this browser process are closed, so recovery means
    // creating a new environment and controller rather than reloading.
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    // The web view object survives and shows an error page in place of the content; Reload is
    // enough to try again.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    // The process is still alive and may recover. The event can be repeated while the page stays
    // stuck, so a handler must cope with receiving it more than once.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    static constexpr IID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
    // The kind may lie outside the four named values. The enum's fixed INT32 base keeps such a
    // number, say 6, valid in the type, so a switch on it needs a default branch.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;  // 3
};

// The environment options a loader hands to the runtime; the loader implements it.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    static constexpr IID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
    // The direction is reversed in this interface: the runtime calls the getters to read the
    // launcher's choices. Each returned string must be a fresh CoTaskMemAlloc copy, because the
    // caller frees it.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;            // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;            // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                              // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                              // 6
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;        // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;        // 8
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

// The runtime's objects.

struct ICoreWebView2Environment : IUnknown {
    static constexpr IID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    // Returns before the controller exists. The handler is invoked from this thread's message
    // loop, so blocking the thread to wait for it without pumping messages would never end.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                                LPCWSTR headers, void** response) = 0;  // 4
    // For a preview channel the text carries the channel's name after the number, as in
    // "131.0.2903.146 dev". It is therefore not always four bare numbers.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;                    // 5
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void* handler,
                                                                     EventRegistrationToken* token) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;  // 7
};

struct ICoreWebView2Controller : IUnknown {
    static constexpr IID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;    // 3
    // Visibility does not follow the host window by itself, so the host passes FALSE when it is
    // minimized. TrySuspend also depends on it: suspending fails while the controller is visible.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;     // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;        // 5
    // The rectangle is in the parent's client coordinates and is passed by value. The web view
    // does not follow the parent's size, so each resize needs a new call: an 800 by 600 client
    // area takes {0, 0, 800, 600}.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;         // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;   // 8
    // The token is written through a pointer here but passed by value to the remove_ method. This
    // pattern holds for the event pairs in ICoreWebView2 as well.
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void* handler,
                                                            EventRegistrationToken* token) = 0;    // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;  // 10
    // Changes both values in one step, which avoids a layout at the new size with the old zoom
    // that two separate calls could show.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;      // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(INT32 reason) = 0;                                 // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void* handler,
                                                             EventRegistrationToken* token) = 0;        // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;      // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(void* handler, EventRegistrationToken* token) = 0;   // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;                // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(void* handler, EventRegistrationToken* token) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;               // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void* handler,
                                                                EventRegistrationToken* token) = 0;    // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;                              // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;                               // 22
    // The runtime is not told when the window above the parent moves. The host reports it,
    // typically on WM_MOVE and WM_MOVING, so that dialogs and accessibility tools find the right
    // position.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                         // 23
    // Shuts the web view down and drops its references to event handlers. That breaks the cycle in
    // which a handler keeps its host alive while the host keeps the controller.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                     // 24
    // Returns a counted reference that the caller must release. It is also the starting point for
    // QueryInterface to ICoreWebView2_3.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;                  // 25
};

// Nine pairs, with the getter on the odd slot and the setter on the next even one. Swapping a pair
// would still compile, but the runtime would then take a BOOL such as 1 for an address to write
// to.
struct ICoreWebView2Settings : IUnknown {
    static constexpr IID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;                 // 3
    // Affects scripts belonging to documents loaded by later navigations, not the page already
    // shown. ExecuteScript still runs while this is off.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;                  // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;             // 5
    // Governs both directions: when it is off, the page's messages raise no event and the
    // PostWebMessage calls fail.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;              // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;              // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;               // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;              // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;               // 12
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;   // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;    // 14
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;           // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;            // 16
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;            // 17
    // Covers only zooming by the user, such as Ctrl with the mouse wheel; put_ZoomFactor on the
    // controller still works when this is off.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;             // 18
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;       // 19
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;        // 20
};

struct ICoreWebView2 : IUnknown {
    static constexpr IID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                         // 4
    // Needs a complete URI with its scheme; a bare host name is refused. Success only means the
    // navigation was started, and its outcome is reported by the NavigationCompleted event.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;                  // 6
    // Register before the first Navigate: a handler added later misses the start of a navigation
    // already under way.
    virtual HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) = 0;                                      // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(void* handler,
                                                         EventRegistrationToken* token) = 0;    // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(void* handler,
                                                        EventRegistrationToken* token) = 0;    // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(void* handler,
                                                         EventRegistrationToken* token) = 0;    // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;  // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(void* handler,
                                                              EventRegistrationToken* token) = 0;    // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;  // 16
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(void* handler,
                                                                  EventRegistrationToken* token) = 0;    // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;  // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void* handler,
                                                                   EventRegistrationToken* token) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE
    remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void* handler,
                                                              EventRegistrationToken* token) = 0;    // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;  // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(void* handler,
                                                              EventRegistrationToken* token) = 0;    // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;  // 24
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                        EventRegistrationToken* token) = 0;    // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;  // 26
    // Applies to documents created afterwards, not to the current one, so it has to precede the
    // navigation it is meant for. The handler receives the id that
    // RemoveScriptToExecuteOnDocumentCreated needs.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                          void* handler) = 0;            // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;            // 28
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, void* handler) = 0;                  // 29
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(INT32 format, IStream* stream, void* handler) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                                      // 31
    // The text must be valid JSON or the call fails. The page receives the parsed value, so
    // {"a":1} arrives as an object, whereas slot 33 would deliver the same characters as a string.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;                            // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;                          // 33
    virtual HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) = 0;                                      // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                                                 void* handler) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;           // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;                   // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;                // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                   // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event,
                                                                       void** receiver) = 0;  // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                             // 43
    virtual HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) = 0;                                      // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(void* handler,
                                                               EventRegistrationToken* token) = 0;    // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;  // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;                           // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;       // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;                   // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                       // 51
    virtual HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(void* handler,
                                         EventRegistrationToken* token) = 0;  // 52
    virtual HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;            // 53
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) = 0;  // 54
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(void* handler,
                                                               EventRegistrationToken* token) = 0;       // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;     // 56
    // The WebResourceRequested event is raised only for requests that match an added filter, so
    // registering a handler in slot 55 has no effect by itself.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, INT32 context) = 0;     // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, INT32 context) = 0;  // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(void* handler,
                                                               EventRegistrationToken* token) = 0;    // 59
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;  // 60
};

// The base ends at slot 60, so the first method added here lands on 61. Adding or dropping a
// method in the base would shift this struct and ICoreWebView2_3 without a compile error, and
// calls would reach the wrong function.
struct ICoreWebView2_2 : ICoreWebView2 {
    static constexpr IID iid{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
    virtual HRESULT STDMETHODCALLTYPE
    add_WebResourceResponseReceived(void* handler,
                                    EventRegistrationToken* token) = 0;  // 61
    virtual HRESULT STDMETHODCALLTYPE
    remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;                 // 62
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(void* request) = 0;  // 63
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(void* handler,
                                                           EventRegistrationToken* token) = 0;      // 64
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;    // 65
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(void** manager) = 0;                        // 66
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;  // 67
};

// Obtain this through QueryInterface, never by casting an ICoreWebView2 pointer: a runtime without
// the interface then answers with an error, while a cast could read past the end of its vtable.
struct ICoreWebView2_3 : ICoreWebView2_2 {
    static constexpr IID iid{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(void* handler) = 0;         // 68
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                          // 69
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* suspended) = 0;  // 70
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
        LPCWSTR host, LPCWSTR folder, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) = 0;     // 71
    // Takes the same host name that was given to the mapping; the folder is not needed, since a
    // host maps to one folder at a time.
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;  // 72
};
