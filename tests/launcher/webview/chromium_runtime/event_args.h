/*
 * Declares one small COM object per kind of event. Each is filled by its constructor and read
 * through the interface getters; two also take an answer from the host, which the runtime reads
 * through a plain C++ accessor once the handlers have been called.
 */
#pragma once
// The argument objects of the web view's events, as the runtime hands them to the host's handlers.

#include "launcher/webview/webview2.h"
#include "launcher/win32/com_object.h"

#include <string>

// A message posted by the page, kept in both forms so that each getter simply hands out a stored
// string.
class message_args final : public com_object<message_args, ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // `text` is set when the page posted a string; `json` always holds the message as JSON.
    message_args(std::wstring source, std::wstring json, bool is_string, std::wstring text);

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;

private:
    std::wstring source_, json_, text_;
    // Tells an empty posted string from a message that is no string at all, as text_ alone could
    // not.
    bool is_string_;
};

// A navigation about to start. Everything but the cancel flag stays as constructed.
class navigation_args final : public com_object<navigation_args, ICoreWebView2NavigationStartingEventArgs> {
public:
    navigation_args(std::wstring uri, bool user_initiated, bool redirected, UINT64 id);

    // The host's answer as a bool: after put_Cancel(2) the getter returns 2 and this returns true.
    bool cancelled() const { return cancel_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(void** headers) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    std::wstring uri_;
    // Built from bool, so they hold exactly TRUE or FALSE and can be copied straight into the
    // caller's BOOL.
    BOOL user_initiated_, redirected_;
    UINT64 id_;
    // A navigation goes uncancelled unless a handler says otherwise.
    BOOL cancel_ = FALSE;
};

// A page's request for another window. The host can only mark it handled; supplying a web view for
// it is refused.
class new_window_args final : public com_object<new_window_args, ICoreWebView2NewWindowRequestedEventArgs> {
public:
    new_window_args(std::wstring uri, bool user_initiated);

    // Stays false until a handler calls put_Handled with a nonzero value, so an event without
    // handlers reads as unhandled.
    bool handled() const { return handled_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(void** deferral) override;
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(void** features) override;

private:
    std::wstring uri_;
    BOOL user_initiated_;
    BOOL handled_ = FALSE;
};

// Carries just the kind of process failure; there is no answer to give.
class process_failed_args final
    : public com_object<process_failed_args, ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}

    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};
