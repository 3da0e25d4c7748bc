// HANDLER: the reference counting and interface answers the runtime relies on, and its Invoke.

#include "launcher/webview/handler.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Asks a handler of kind H for each of the five handler interfaces and IUnknown; returns which
// answered, as a bit per interface in the order below.
template <class H>
unsigned answered_interfaces() {
    const auto handler = make_handler<H>([](auto, auto) { return S_OK; });
    const IID* ids[] = {&IID_IUnknown,
                        &ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid,
                        &ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid,
                        &ICoreWebView2WebMessageReceivedEventHandler::iid,
                        &ICoreWebView2NewWindowRequestedEventHandler::iid,
                        &ICoreWebView2NavigationStartingEventHandler::iid,
                        &ICoreWebView2::iid};
    unsigned answered = 0;
    for (unsigned index = 0; index < std::size(ids); ++index) {
        void* out = reinterpret_cast<void*>(1);
        const HRESULT result = handler->QueryInterface(*ids[index], &out);
        if (result == S_OK) {
            EXPECT_EQ(out, handler.get());
            static_cast<IUnknown*>(out)->Release();
            answered |= 1u << index;
        } else {
            EXPECT_EQ(result, E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
        }
    }
    return answered;
}

TEST(Handler, AnswersIUnknownAndItsOwnInterfaceOnly) {
    EXPECT_EQ(answered_interfaces<environment_handler>(), 0b0000011u);
    EXPECT_EQ(answered_interfaces<controller_handler>(), 0b0000101u);
    EXPECT_EQ(answered_interfaces<web_message_handler>(), 0b0001001u);
    EXPECT_EQ(answered_interfaces<new_window_request_handler>(), 0b0010001u);
    EXPECT_EQ(answered_interfaces<navigation_starting_handler>(), 0b0100001u);
}

// The runtime keeps references of its own: the handler and what its code holds live until the
// last one goes, and not a moment longer.
TEST(Handler, LivesUntilTheLastReferenceGoes) {
    const auto captured = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = captured;
    auto handler =
        make_handler<environment_handler>([captured](HRESULT, ICoreWebView2Environment*) { return S_OK; });
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* raw = handler.detach();
    EXPECT_EQ(raw->AddRef(), 2u);  // the runtime's reference
    void* asked = nullptr;
    ASSERT_EQ(raw->QueryInterface(IID_IUnknown, &asked), S_OK);
    EXPECT_EQ(raw->Release(), 2u);  // the queried one
    EXPECT_EQ(raw->Release(), 1u);  // the runtime lets go
    EXPECT_EQ(watch.use_count(), 2);
    EXPECT_EQ(raw->Release(), 0u);  // the launcher's first reference
    EXPECT_EQ(watch.use_count(), 1);
}

TEST(Handler, InvokeHandsOverBothArgumentsAndReturnsTheCodesResult) {
    ICoreWebView2* seen_sender = nullptr;
    ICoreWebView2NavigationStartingEventArgs* seen_args = nullptr;
    const auto handler = make_handler<navigation_starting_handler>(
        [&](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
            seen_sender = sender;
            seen_args = args;
            return E_ABORT;
        });
    auto* sender = reinterpret_cast<ICoreWebView2*>(0x1000);
    auto* args = reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(0x2000);
    EXPECT_EQ(handler->Invoke(sender, args), E_ABORT);
    EXPECT_EQ(seen_sender, sender);
    EXPECT_EQ(seen_args, args);

    HRESULT seen_result = S_OK;
    const auto completion = make_handler<controller_handler>([&](HRESULT result, ICoreWebView2Controller*) {
        seen_result = result;
        return S_OK;
    });
    EXPECT_EQ(completion->Invoke(E_ACCESSDENIED, nullptr), S_OK);
    EXPECT_EQ(seen_result, E_ACCESSDENIED);
}

// Nothing may unwind into the runtime.
TEST(Handler, CodeThatThrowsReportsAFailureInstead) {
    const auto handler = make_handler<web_message_handler>(
        [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) -> HRESULT {
            throw std::runtime_error("x");
        });
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), E_UNEXPECTED);
}

}  // namespace
