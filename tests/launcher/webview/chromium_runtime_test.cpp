// The Chromium runtime's DLL against a stand-in bridge of the test's own: completions and events
// reach the host on the thread that made the environment, from its message loop, never inside
// the call that asked for them nor on the DLL's socket thread; the host's answers go back.

#include "launcher/webview/handler.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using create_environment =
    HRESULT(STDMETHODCALLTYPE*)(bool, INT32, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using process_failed_handler =
    HANDLER<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// Answers the DLL as the bridge would, then drops the line as a dead browser does.
class stand_in_bridge {
public:
    // Port 0 lets the system pick a free loopback port, which getsockname reads back. Listening
    // begins before the thread starts, so a client that connects before accept() runs just waits
    // in the backlog.
    stand_in_bridge() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started in the body, not in an initializer: serve() uses mutex_ and heard_, which are
        // declared after thread_ and would not be constructed yet.
        thread_ = std::thread([this] { serve(); });
    }
    ~stand_in_bridge() {
        // Closing the listener makes a blocked accept() fail, so join() returns even if nobody
        // ever connected. With a line already open, join() waits until serve() ends on a post or
        // on the other side closing.
        closesocket(listener_);
        thread_.join();
    }
    stand_in_bridge(const stand_in_bridge&) = delete;
    stand_in_bridge& operator=(const stand_in_bridge&) = delete;

    unsigned short port() const { return port_; }
    std::vector<std::string> heard() {
        // serve() appends from its own thread, so the caller gets a copy made under the lock.
        const std::lock_guard lock(mutex_);
        return heard_;
    }
    DWORD thread_id() const { return thread_id_; }

private:
    void say(SOCKET line, const std::string& text) {
        const std::string whole = text + "\n";
        send(line, whole.data(), static_cast<int>(whole.size()), 0);
    }

    // Looks for the operation's name as plain text instead of parsing the JSON, so it matches only
    // when there is no space around the colon. Decisions and posts get no answer.
    void answer(SOCKET line, const std::string& operation) {
        if (operation.find("\"op\":\"environment\"") != std::string::npos) {
            say(line, R"({"ev":"environment","ok":true,"version":"156.0.1.2","browser_pid":4242})");
        } else if (operation.find("\"op\":\"controller\"") != std::string::npos) {
            say(line, R"({"ev":"controller","ok":true})");
        } else if (operation.find("\"op\":\"navigate\"") != std::string::npos) {
            // One navigate sets off four events. Navigation 1 is to be let through and navigation
            // 2, to another host, cancelled; their ids come back in the decisions. The first
            // message is a string, the second an object, which has no string form.
            say(line,
                R"({"ev":"navigation_starting","id":1,"uri":"https://page.example/index.html","user":false})");
            say(line,
                R"({"ev":"navigation_starting","id":2,"uri":"https://elsewhere.example/","user":true})");
            say(line,
                R"({"ev":"message","source":"https://page.example/index.html","json":"\"ready\"","string":"ready"})");
            say(line,
                R"({"ev":"message","source":"https://page.example/index.html","json":"{\"a\":1}","string":null})");
        }
    }

    void serve() {
        thread_id_ = GetCurrentThreadId();
        const SOCKET line = accept(listener_, nullptr, nullptr);
        if (line == INVALID_SOCKET) return;
        std::string pending;
        char buffer[4096];
        for (;;) {
            const int got = recv(line, buffer, sizeof buffer, 0);
            // Zero means the other side closed the line, a negative value that it failed; either
            // ends the bridge.
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            // TCP keeps no message boundaries, so one read may hold several lines or part of one.
            // From "ab\ncd" this takes "ab" and leaves "cd" pending for the next read.
            for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string operation = pending.substr(0, end);
                pending.erase(0, end + 1);
                {
                    // Recorded before it is answered, so whatever the host sees as a result of a
                    // line, that line is already in heard(). The lock is let go before sending.
                    const std::lock_guard lock(mutex_);
                    heard_.push_back(operation);
                }
                answer(line, operation);
                // The page's first message answered: the browser goes away.
                if (operation.find("\"op\":\"post\"") != std::string::npos) {
                    // Lines after the post are never read, so the test can find the two decisions
                    // only if they were sent before it.
                    closesocket(line);
                    return;
                }
            }
        }
        closesocket(line);
    }

    SOCKET listener_;
    unsigned short port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> heard_;
    DWORD thread_id_ = 0;
};

// What a COM text getter gives, "(none)" when it fails.
template <class Getter>
std::wstring text_of(Getter getter) {
    // Stays null if the getter fails without writing it; CoTaskMemFree accepts null, so one path
    // serves success and failure. On success the caller owns the text, hence the copy before
    // freeing.
    LPWSTR text = nullptr;
    const HRESULT result = getter(&text);
    std::wstring copy = SUCCEEDED(result) && text ? text : L"(none)";
    CoTaskMemFree(text);
    return copy;
}

TEST(ChromiumRuntime, EventsReachTheHostOnItsOwnThreadAndItsAnswersGoBack) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    stand_in_bridge bridge;
    // The port is known only at run time, so the address is handed over through the environment,
    // before the DLL is loaded.
    SetEnvironmentVariableW(L"TORVALE_CHROMIUM_BRIDGE",
                            (L"127.0.0.1:" + std::to_wstring(bridge.port())).c_str());
    const HWND parent =
        CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 1100, 680, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    const HMODULE runtime = LoadLibraryW(TORVALE_CHROMIUM_RUNTIME_DLL);
    ASSERT_NE(runtime, nullptr);
    const auto create = reinterpret_cast<create_environment>(
        reinterpret_cast<void*>(GetProcAddress(runtime, "CreateWebViewEnvironmentWithOptionsInternal")));
    ASSERT_NE(create, nullptr);

    const DWORD host_thread = GetCurrentThreadId();
    std::vector<DWORD> threads;
    // inside_call is true only while the host is within a call that asks for a completion.
    // called_inside latches: one callback seen at such a moment keeps it true to the end.
    bool inside_call = false, called_inside = false;
    std::vector<std::wstring> words, failures;
    com_ptr<ICoreWebView2Controller> controller;
    com_ptr<ICoreWebView2> view;
    auto note = [&] {
        threads.push_back(GetCurrentThreadId());
        called_inside = called_inside || inside_call;
    };

    // The handlers outlive this lambda, so they may refer to the test's locals but not to its
    // parameter: `made` is captured by value where it is needed. It is a bare pointer, so the view
    // and its handler do not keep each other alive.
    const auto on_view = [&](ICoreWebView2* made) {
        // Shared by all three registrations and overwritten by each, since no handler is ever
        // removed.
        EventRegistrationToken token{};
        made->add_NavigationStarting(
            make_handler<navigation_starting_handler>([&](ICoreWebView2*,
                                                          ICoreWebView2NavigationStartingEventArgs* args) {
                note();
                const std::wstring address = text_of([&](LPWSTR* uri) { return args->get_Uri(uri); });
                // Only the second navigation is cancelled. The first is left as it came, which
                // must reach the bridge as a decision of false.
                if (address.find(L"elsewhere") != std::wstring::npos) args->put_Cancel(TRUE);
                return S_OK;
            }).get(),
            &token);
        made->add_WebMessageReceived(
            make_handler<web_message_handler>([&, made](ICoreWebView2*,
                                                        ICoreWebView2WebMessageReceivedEventArgs* args) {
                note();
                const std::wstring from = text_of([&](LPWSTR* out) { return args->get_Source(out); });
                const std::wstring word =
                    text_of([&](LPWSTR* out) { return args->TryGetWebMessageAsString(out); });
                const std::wstring json =
                    text_of([&](LPWSTR* out) { return args->get_WebMessageAsJson(out); });
                words.push_back(from + L" " + word + L" " + json);
                // The host answers the page from inside the event, as the launcher's handshake does.
                if (word == L"ready") made->PostWebMessageAsJson(LR"({"t":"hello"})");
                return S_OK;
            }).get(),
            &token);
        made->add_ProcessFailed(
            make_handler<process_failed_handler>([&](ICoreWebView2*,
                                                     ICoreWebView2ProcessFailedEventArgs* args) {
                note();
                COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                args->get_ProcessFailedKind(&kind);
                failures.push_back(std::to_wstring(kind));
                return S_OK;
            }).get(),
            &token);
        // Refused in the call itself and never sent. If it were sent, the bridge would take it for
        // the post that ends the line, and no navigation would follow.
        EXPECT_EQ(made->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
        EXPECT_EQ(made->Navigate(L"https://page.example/index.html"), S_OK);
    };

    // The steps are chained: the environment's completion asks for the controller, whose
    // completion registers the events and navigates. A failure at any step leaves `failures`
    // empty, and the loop below runs to its deadline.
    const auto environment_done =
        make_handler<environment_handler>([&](HRESULT result, ICoreWebView2Environment* environment) {
            note();
            EXPECT_EQ(result, S_OK);
            if (!environment) return E_FAIL;
            // Raised again around the nested request, because the controller's completion must not
            // run inside its call either.
            inside_call = true;
            const HRESULT asked = environment->CreateCoreWebView2Controller(
                parent, make_handler<controller_handler>([&](HRESULT made, ICoreWebView2Controller* given) {
                            note();
                            EXPECT_EQ(made, S_OK);
                            if (!given) return E_FAIL;
                            // Kept beyond this callback, because the test closes the controller at
                            // its end.
                            controller = com_ptr<ICoreWebView2Controller>::share(given);
                            controller->get_CoreWebView2(view.put());
                            if (view) on_view(view.get());
                            return S_OK;
                        }).get());
            inside_call = false;
            return asked;
        });
    inside_call = true;
    ASSERT_EQ(create(true, 0, L"C:\\nowhere\\data", nullptr, environment_done.get()), S_OK);
    inside_call = false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The failure is the last event expected, so it ends the wait. The deadline turns a missing
    // event into a failed test instead of a hang.
    while (failures.empty() && std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }

    EXPECT_FALSE(called_inside) << "a completion ran inside the call that asked for it";
    ASSERT_EQ(threads.size(), 7u);  // environment, controller, two navigations, two messages, the failure
    for (const DWORD thread : threads) EXPECT_EQ(thread, host_thread);
    // Each entry is source, string and JSON. The string message gives ready and its quoted JSON
    // form; for the object the string getter fails, hence "(none)".
    EXPECT_EQ(words, (std::vector<std::wstring>{L"https://page.example/index.html ready \"ready\"",
                                                L"https://page.example/index.html (none) {\"a\":1}"}));
    // Kind 0 is COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, and the single entry
    // shows that the dropped line was reported once.
    EXPECT_EQ(failures, std::vector<std::wstring>{L"0"});
    UINT32 pid = 0;
    // The process id came with the environment's answer and can still be read after the browser
    // has gone, while a new navigation is refused.
    EXPECT_EQ(view->get_BrowserProcessId(&pid), S_OK);
    EXPECT_EQ(pid, 4242u);
    EXPECT_EQ(view->Navigate(L"https://page.example/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));

    const std::vector<std::string> heard = bridge.heard();
    // Compares whole lines, so the order of the keys and the spacing are part of what is checked.
    const auto heard_line = [&](const std::string& wanted) {
        for (const auto& line : heard)
            if (line == wanted) return true;
        return false;
    };
    EXPECT_TRUE(heard_line(R"({"op":"decision","id":1,"value":false})"));
    EXPECT_TRUE(heard_line(R"({"op":"decision","id":2,"value":true})"));
    EXPECT_TRUE(heard_line(R"({"op":"post","json":"{\"t\":\"hello\"}"})"));
    EXPECT_FALSE(heard_line(R"({"op":"post","json":"{not json"})"));
    EXPECT_NE(bridge.thread_id(), host_thread);

    // Everything is let go by hand, in this order, because the pointers' own destructors would run
    // only after the window is destroyed and COM is uninitialized.
    controller->Close();
    view.reset();
    controller.reset();
    DestroyWindow(parent);
    CoUninitialize();
}

}  // namespace
