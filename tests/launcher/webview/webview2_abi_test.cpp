// The launcher's WebView2 declarations put every method it calls at the runtime's vtable slot.
// A call through a declared interface is made on an object whose vtable records which slot the
// compiled call used.

#include "launcher/webview/environment_options_win.h"
#include "launcher/webview/webview2.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Laid out like a COM object: the vtable pointer is the first word, and that is all a virtual call
// through an interface pointer needs. The field after it is written by the function the call
// reaches.
struct slot_recorder {
    const void* const* vtable;
    // Stays -1 when no recording function ran, which cannot be confused with slot 0,
    // QueryInterface.
    int called = -1;
};

// One function per slot number. An interface method receives the object pointer first, so `self`
// is the recorder; the method's other arguments are not read, and the cases can pass nullptr or
// made-up texts.
template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE record_slot(slot_recorder* self) {
    self->called = static_cast<int>(Slot);
    return S_OK;
}

// Expands the index pack into one entry per slot, entry N holding the address of record_slot<N>: a
// call through entry 5 stores 5.
template <std::size_t... Slots>
std::array<const void*, sizeof...(Slots)> make_vtable(std::index_sequence<Slots...>) {
    return {reinterpret_cast<const void*>(&record_slot<Slots>)...};
}

// Entries 0 to 79. The highest slot checked below is 72; a case beyond 79 needs a larger table, or
// the call would read past its end.
const auto recording_vtable = make_vtable(std::make_index_sequence<80>());

// One check: the name printed on a mismatch, the expected slot and the call to make. The compiler
// fixes the slot from the interface's declaration when it compiles the lambda, and that is what is
// tested.
template <class Interface>
struct slot_case {
    const char* method;
    int slot;
    std::function<void(Interface*)> call;
};

// Calls each case through `Interface` and checks the slot the call landed on.
template <class Interface>
void expect_slots(const std::vector<slot_case<Interface>>& cases) {
    for (const auto& c : cases) {
        // A fresh recorder for each case, so a slot from an earlier call cannot pass for this one.
        slot_recorder recorder{recording_vtable.data()};
        c.call(reinterpret_cast<Interface*>(&recorder));
        EXPECT_EQ(recorder.called, c.slot) << c.method;
    }
}

// At namespace scope so that the captureless lambdas can name it, like `token`. The recording
// functions do not write through the pointers they get, so it stays null and there is nothing to
// free.
LPWSTR text = nullptr;
EventRegistrationToken token{};

// IUnknown takes slots 0 to 2, so the interface's own methods start at 3. A late slot also checks
// the count of declarations before it: with one missing ahead of
// remove_NewBrowserVersionAvailable, the call would land on 6 instead of 7.
TEST(WebView2Slots, Environment) {
    expect_slots<ICoreWebView2Environment>({
        {"QueryInterface", 0,
         [](auto* i) {
             void* out;
             i->QueryInterface(IID_IUnknown, &out);
         }},
        {"AddRef", 1, [](auto* i) { i->AddRef(); }},
        {"Release", 2, [](auto* i) { i->Release(); }},
        {"CreateCoreWebView2Controller", 3,
         [](auto* i) { i->CreateCoreWebView2Controller(nullptr, nullptr); }},
        {"remove_NewBrowserVersionAvailable", 7,
         [](auto* i) { i->remove_NewBrowserVersionAvailable(token); }},
    });
}

// RECT arguments go by value here, which must not affect the slot. A declaration added or missing
// anywhere before get_CoreWebView2 would move it off 25.
TEST(WebView2Slots, Controller) {
    expect_slots<ICoreWebView2Controller>({
        {"put_Bounds", 6,
         [](auto* i) {
             i->put_Bounds(RECT{1, 2, 3, 4});
         }},
        {"SetBoundsAndZoomFactor", 11, [](auto* i) { i->SetBoundsAndZoomFactor(RECT{}, 1.0); }},
        {"put_ParentWindow", 22, [](auto* i) { i->put_ParentWindow(nullptr); }},
        {"NotifyParentWindowPositionChanged", 23, [](auto* i) { i->NotifyParentWindowPositionChanged(); }},
        {"Close", 24, [](auto* i) { i->Close(); }},
        {"get_CoreWebView2", 25,
         [](auto* i) {
             ICoreWebView2* view;
             i->get_CoreWebView2(&view);
         }},
    });
}

// Each later interface derives from the one before and appends its methods. Navigate therefore
// stays at 5 when called through ICoreWebView2_3, while the added methods come after slot 60,
// where the first interface ends.
TEST(WebView2Slots, WebViewThroughEveryVersion) {
    expect_slots<ICoreWebView2>({
        {"get_Settings", 3,
         [](auto* i) {
             ICoreWebView2Settings* s;
             i->get_Settings(&s);
         }},
        {"Navigate", 5, [](auto* i) { i->Navigate(L"x"); }},
        {"add_NavigationStarting", 7, [](auto* i) { i->add_NavigationStarting(nullptr, &token); }},
        {"add_ProcessFailed", 25, [](auto* i) { i->add_ProcessFailed(nullptr, &token); }},
        {"Reload", 31, [](auto* i) { i->Reload(); }},
        {"PostWebMessageAsJson", 32, [](auto* i) { i->PostWebMessageAsJson(L"{}"); }},
        {"add_WebMessageReceived", 34, [](auto* i) { i->add_WebMessageReceived(nullptr, &token); }},
        {"add_NewWindowRequested", 44, [](auto* i) { i->add_NewWindowRequested(nullptr, &token); }},
        {"remove_WindowCloseRequested", 60, [](auto* i) { i->remove_WindowCloseRequested(token); }},
    });
    // get_Environment at 67 closes the second version and TrySuspend at 68 opens the third, so
    // this pair checks the seam between the two.
    expect_slots<ICoreWebView2_3>({
        {"Navigate (through _3)", 5, [](auto* i) { i->Navigate(L"x"); }},
        {"get_Environment", 67,
         [](auto* i) {
             ICoreWebView2Environment* e;
             i->get_Environment(&e);
         }},
        {"TrySuspend", 68, [](auto* i) { i->TrySuspend(nullptr); }},
        {"SetVirtualHostNameToFolderMapping", 71,
         [](auto* i) {
             i->SetVirtualHostNameToFolderMapping(L"h", L"f",
                                                  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
         }},
        {"ClearVirtualHostNameToFolderMapping", 72,
         [](auto* i) { i->ClearVirtualHostNameToFolderMapping(L"h"); }},
    });
}

// Settings come in get/put pairs from slot 3, getter first, so the setters fall on even slots: the
// fourth pair takes 9 and 10.
TEST(WebView2Slots, Settings) {
    expect_slots<ICoreWebView2Settings>({
        {"put_IsStatusBarEnabled", 10, [](auto* i) { i->put_IsStatusBarEnabled(FALSE); }},
        {"put_AreDevToolsEnabled", 12, [](auto* i) { i->put_AreDevToolsEnabled(FALSE); }},
        {"put_AreDefaultContextMenusEnabled", 14,
         [](auto* i) { i->put_AreDefaultContextMenusEnabled(FALSE); }},
        {"put_IsZoomControlEnabled", 18, [](auto* i) { i->put_IsZoomControlEnabled(FALSE); }},
        {"put_IsBuiltInErrorPageEnabled", 20, [](auto* i) { i->put_IsBuiltInErrorPageEnabled(FALSE); }},
    });
}

TEST(WebView2Slots, EventArguments) {
    expect_slots<ICoreWebView2WebMessageReceivedEventArgs>({
        {"get_Source", 3, [](auto* i) { i->get_Source(&text); }},
        {"TryGetWebMessageAsString", 5, [](auto* i) { i->TryGetWebMessageAsString(&text); }},
    });
    expect_slots<ICoreWebView2NewWindowRequestedEventArgs>({
        {"get_Uri", 3, [](auto* i) { i->get_Uri(&text); }},
        {"put_Handled", 6, [](auto* i) { i->put_Handled(TRUE); }},
        {"get_WindowFeatures", 10,
         [](auto* i) {
             void* f;
             i->get_WindowFeatures(&f);
         }},
    });
    expect_slots<ICoreWebView2NavigationStartingEventArgs>({
        {"get_Uri", 3, [](auto* i) { i->get_Uri(&text); }},
        {"put_Cancel", 8, [](auto* i) { i->put_Cancel(TRUE); }},
        {"get_NavigationId", 9,
         [](auto* i) {
             UINT64 id;
             i->get_NavigationId(&id);
         }},
    });
}

// Here the calls go the other way: the runtime calls Invoke on the handlers and the getters on the
// options, so these slots are where it enters the launcher's own objects.
TEST(WebView2Slots, HandlersAndOptions) {
    expect_slots<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        {{"Invoke", 3, [](auto* i) { i->Invoke(S_OK, nullptr); }}});
    expect_slots<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        {{"Invoke", 3, [](auto* i) { i->Invoke(S_OK, nullptr); }}});
    expect_slots<ICoreWebView2WebMessageReceivedEventHandler>(
        {{"Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }}});
    expect_slots<ICoreWebView2NewWindowRequestedEventHandler>(
        {{"Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }}});
    expect_slots<ICoreWebView2NavigationStartingEventHandler>(
        {{"Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }}});
    expect_slots<ICoreWebView2ProcessFailedEventHandler>(
        {{"Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }}});
    expect_slots<ICoreWebView2ProcessFailedEventArgs>({{"get_ProcessFailedKind", 3, [](auto* i) {
                                                            COREWEBVIEW2_PROCESS_FAILED_KIND kind;
                                                            i->get_ProcessFailedKind(&kind);
                                                        }}});
    // Four get/put pairs from slot 3: the third getter is at 3 + 2 * 2 = 7 and the last setter at
    // 10.
    expect_slots<ICoreWebView2EnvironmentOptions>({
        {"get_TargetCompatibleBrowserVersion", 7,
         [](auto* i) { i->get_TargetCompatibleBrowserVersion(&text); }},
        {"put_AllowSingleSignOnUsingOSPrimaryAccount", 10,
         [](auto* i) { i->put_AllowSingleSignOnUsingOSPrimaryAccount(FALSE); }},
    });
}

// StringFromGUID2 writes the braced upper-case form, 38 characters and a terminator, and returns 0
// if the buffer is too small. The expected texts need the same form, as the comparison is exact.
std::wstring guid_text(const IID& iid) {
    wchar_t buffer[64];
    return StringFromGUID2(iid, buffer, 64) ? buffer : L"";
}

// QueryInterface works by comparing ids, so one wrong digit would get an interface refused even
// with every slot right.
TEST(WebView2Ids, AreTheRuntimesInterfaceIds) {
    const std::pair<IID, const wchar_t*> ids[] = {
        {ICoreWebView2Environment::iid, L"{B96D755E-0319-4E92-A296-23436F46A1FC}"},
        {ICoreWebView2Controller::iid, L"{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
        {ICoreWebView2::iid, L"{76ECEACB-0462-4D94-AC83-423A6793775E}"},
        {ICoreWebView2_2::iid, L"{9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}"},
        {ICoreWebView2_3::iid, L"{A0D6DF20-3B92-416D-AA0C-437A9C727857}"},
        {ICoreWebView2Settings::iid, L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
        {ICoreWebView2WebMessageReceivedEventArgs::iid, L"{0F99A40C-E962-4207-9E92-E3D542EFF849}"},
        {ICoreWebView2NewWindowRequestedEventArgs::iid, L"{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}"},
        {ICoreWebView2NavigationStartingEventArgs::iid, L"{5B495469-E119-438A-9B18-7604F25F2E49}"},
        {ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid,
         L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
        {ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid,
         L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
        {ICoreWebView2WebMessageReceivedEventHandler::iid, L"{57213F19-00E6-49FA-8E07-898EA01ECBD2}"},
        {ICoreWebView2NewWindowRequestedEventHandler::iid, L"{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
        {ICoreWebView2NavigationStartingEventHandler::iid, L"{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
        {ICoreWebView2EnvironmentOptions::iid, L"{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"},
        {ICoreWebView2ProcessFailedEventHandler::iid, L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
        {ICoreWebView2ProcessFailedEventArgs::iid, L"{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}"},
    };
    for (const auto& [iid, expected] : ids) EXPECT_EQ(guid_text(iid), expected);
}

// Reads one text option through a pointer to member, so the call is still virtual. The text is
// copied before the memory is freed, as the caller owns what the getter returns.
std::wstring option(ICoreWebView2EnvironmentOptions* options,
                    HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
    LPWSTR raw = nullptr;
    EXPECT_EQ((options->*getter)(&raw), S_OK);
    // A null result gets a marker text, because a wstring cannot be built from a null pointer.
    std::wstring value = raw ? raw : L"(null)";
    CoTaskMemFree(raw);
    return value;
}

// The runtime frees what the getters return with CoTaskMemFree and may put values it then reads.
TEST(DefaultEnvironmentOptions, AnswerTheMinimalSetAndIgnorePuts) {
    const auto options = make_default_environment_options();
    ASSERT_TRUE(options);
    // The puts come before the reads, with values unlike the expected ones, so one that was stored
    // would show.
    options->put_TargetCompatibleBrowserVersion(L"200.0.0.0");
    options->put_Language(L"fr");
    options->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE);
    EXPECT_EQ(option(options.get(), &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion),
              L"86.0.616.0");
    EXPECT_EQ(option(options.get(), &ICoreWebView2EnvironmentOptions::get_Language), L"");
    EXPECT_EQ(option(options.get(), &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments), L"");
    // Starts as TRUE so that the check below passes only if the getter writes FALSE.
    BOOL allow = TRUE;
    EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
    EXPECT_FALSE(allow);
    com_ptr<IUnknown> unknown;
    EXPECT_EQ(options->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
    com_ptr<ICoreWebView2> wrong;
    EXPECT_EQ(options->QueryInterface(ICoreWebView2::iid, reinterpret_cast<void**>(wrong.put())),
              E_NOINTERFACE);
    EXPECT_FALSE(wrong);
}

}  // namespace
