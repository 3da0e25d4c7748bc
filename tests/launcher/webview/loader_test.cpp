// The launcher's own loader: which registered runtime it picks, and that it starts one the way a
// real runtime is started. The registry of this process is redirected to keys of the test's own.

#include "launcher/webview/handler.h"
#include "launcher/webview/webview2_loader_win.h"
#include "scratch.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Names of the subkeys under ClientState, one for each release channel. The last belongs to the
// Edge browser itself, which must not be taken for a runtime.
const wchar_t stable[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const wchar_t beta[] = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const wchar_t dev[] = L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
const wchar_t canary[] = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
const wchar_t edge_browser[] = L"{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";

// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process point at two empty keys of the test's
// own while it lives.
class registry_sandbox {
public:
    // Both keys are opened under the real HKEY_CURRENT_USER before either root is redirected;
    // afterwards the same path would resolve inside the sandbox. The tree is deleted first to
    // clear what an interrupted run left behind.
    registry_sandbox() {
        RegDeleteTreeW(HKEY_CURRENT_USER, base_);
        RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(base_) + L"\\machine").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &machine_, nullptr);
        RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(base_) + L"\\user").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &user_, nullptr);
        // The redirection holds for the whole process and base_ is one fixed path, so only one
        // sandbox may live at a time.
        EXPECT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_), ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_), ERROR_SUCCESS);
    }
    registry_sandbox(const registry_sandbox&) = delete;
    registry_sandbox& operator=(const registry_sandbox&) = delete;
    // The real roots come back first. Otherwise base_ would be looked up inside the redirected
    // user key, and the test's keys would stay in the real registry.
    ~registry_sandbox() {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(machine_);
        RegCloseKey(user_);
        RegDeleteTreeW(HKEY_CURRENT_USER, base_);
    }

private:
    static constexpr const wchar_t* base_ = L"Software\\TorvaleTests\\web_loader";
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
};

// Writes to the 32-bit registry view, whatever the bitness of the test. A failed assertion leaves
// only this function, not the test that called it.
void register_runtime(HKEY root, const wchar_t* channel, const std::wstring& folder) {
    const std::wstring path = std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: a folder of 10 characters takes 22
    // bytes.
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A versioned runtime folder; with the runtime's DLL in its place when `with_library`.
std::wstring runtime_folder(const std::wstring& version, bool with_library) {
    // Folders with and without the DLL have separate parents, so a DLL copied for one case cannot
    // make the same version usable in a case that wants it missing.
    const fs::path folder = scratch::work() / (with_library ? "runtimes" : "empty_runtimes") / version;
    fs::create_directories(folder / "EBWebView" / "x64");
    // The same DLL goes into each folder, so versions differ only in the folder's name. A copy
    // left from an earlier run is overwritten.
    if (with_library)
        CopyFileW(fs::path(TORVALE_TEST_RUNTIME_DLL).wstring().c_str(),
                  (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring().c_str(), FALSE);
    return folder.wstring();
}

struct registration {
    HKEY root;
    const wchar_t* channel;
    const wchar_t* version;
    // True by default, so only a case about a missing DLL has to mention it.
    bool with_library = true;
};

struct discovery_case {
    const char* name;
    std::vector<registration> registered;
    const wchar_t* chosen;                // the version of the runtime picked, or "" for none
    const wchar_t* preference = nullptr;  // WEBVIEW2_RELEASE_CHANNEL_PREFERENCE, unset when null
};

// An environment variable set for one scope, unset again when it ends.
class scoped_variable {
public:
    // A null value removes the variable, so a case without a preference runs with none even if the
    // machine sets one. The name is kept as a pointer and must outlive the object, as a literal
    // does.
    scoped_variable(const wchar_t* name, const wchar_t* value) : name_(name) {
        SetEnvironmentVariableW(name_, value);
    }
    scoped_variable(const scoped_variable&) = delete;
    scoped_variable& operator=(const scoped_variable&) = delete;
    ~scoped_variable() { SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* name_;
};

TEST(FindWebViewRuntime, PicksTheFirstUsableRuntimeByChannelThenMachineThenUser) {
    const HKEY machine = HKEY_LOCAL_MACHINE, user = HKEY_CURRENT_USER;
    const discovery_case cases[] = {
        {"nothing registered", {}, L""},
        {"the stable runtime for this user", {{user, stable, L"131.0.2903.146"}}, L"131.0.2903.146"},
        {"the oldest usable version", {{user, stable, L"89.0.774.44"}}, L"89.0.774.44"},
        {"one just too old", {{user, stable, L"89.0.774.43"}}, L""},
        {"machine before user",
         {{machine, stable, L"120.0.0.1"}, {user, stable, L"130.0.0.1"}},
         L"120.0.0.1"},
        {"channel before machine",
         {{machine, beta, L"130.0.0.2"}, {user, stable, L"120.0.0.2"}},
         L"120.0.0.2"},
        {"a too old stable leaves Canary",
         {{user, stable, L"88.0.0.0"}, {user, canary, L"130.0.0.3"}},
         L"130.0.0.3"},
        {"Dev alone", {{machine, dev, L"125.0.0.4"}}, L"125.0.0.4"},
        {"a folder without the DLL is passed over",
         {{machine, stable, L"130.0.0.5", false}, {user, stable, L"120.0.0.5"}},
         L"120.0.0.5"},
        {"never the Edge browser",
         {{machine, edge_browser, L"131.0.0.6"}, {user, edge_browser, L"131.0.0.6"}},
         L""},
        {"preference 1 takes Canary first",
         {{machine, stable, L"120.0.0.8"}, {user, beta, L"121.0.0.8"}, {user, canary, L"130.0.0.8"}},
         L"130.0.0.8",
         L"1"},
        {"preference 1 then Dev before Beta",
         {{machine, beta, L"121.0.0.9"}, {user, dev, L"125.0.0.9"}, {machine, stable, L"120.0.0.9"}},
         L"125.0.0.9",
         L"1"},
        {"preference 1 keeps machine before user",
         {{user, canary, L"130.0.0.10"}, {machine, canary, L"129.0.0.10"}},
         L"129.0.0.10",
         L"1"},
        {"any other preference keeps the stable order",
         {{user, stable, L"120.0.0.11"}, {user, canary, L"130.0.0.11"}},
         L"120.0.0.11",
         L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sandbox for each case, so no registration carries over into the next one.
        const registry_sandbox sandbox;
        const scoped_variable preference(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", c.preference);
        std::wstring expected;
        for (const auto& r : c.registered) {
            const std::wstring folder = runtime_folder(r.version, r.with_library);
            register_runtime(r.root, r.channel, folder);
            // Compares the text, not the pointers. Versions within a case must differ where one is
            // to be chosen, since the version alone tells which folder is expected.
            if (std::wstring(r.version) == c.chosen) expected = folder;
        }
        EXPECT_EQ(find_web_view_runtime(), expected);
    }
}

struct environment_result {
    bool invoked = false;
    // A value no test expects, so a handler that never ran cannot pass for one that reported S_OK.
    HRESULT result = E_PENDING;
    com_ptr<ICoreWebView2Environment> environment;
};

// The handler writes through a reference, so `out` must outlive any call the runtime may still
// make. The tests declare it before asking.
com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
recording_handler(environment_result& out) {
    return make_handler<environment_handler>([&out](HRESULT result, ICoreWebView2Environment* environment) {
        out.invoked = true;
        out.result = result;
        // Keeps the environment after the callback has returned, so the test can look at it.
        out.environment = com_ptr<ICoreWebView2Environment>::share(environment);
        return S_OK;
    });
}

// Runs this thread's message loop until `done` or the time is up.
template <class Done>
void pump_until(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // `done` is asked before each round of messages. One that always returns false keeps the loop
    // running for the full limit, which is how the tests show that no late callback arrives.
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(CreateEnvironment, WithoutAUsableRuntimeFailsAtOnceAndNeverCallsBack) {
    const registry_sandbox sandbox;
    register_runtime(HKEY_CURRENT_USER, stable, runtime_folder(L"89.0.774.43", true));
    environment_result seen;
    // The temporary handler pointer lets go at the end of this statement. A runtime that means to
    // answer later must hold a reference of its own.
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr,
                                                       recording_handler(seen).get()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    pump_until([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(seen.invoked);
}

// The registered runtime's DLL is loaded and asked, through its own entry point, for an
// environment for an installed runtime, with the user data folder and a minimal options object;
// the answer comes back through the message loop.
TEST(CreateEnvironment, StartsTheRegisteredRuntimeAndHandsBackItsEnvironment) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const fs::path log = scratch::work() / "runtime.log";
    // The check below reads the log from its beginning, so lines of an earlier run must be gone.
    fs::remove(log);
    SetEnvironmentVariableW(L"TORVALE_TEST_RUNTIME_LOG", log.wstring().c_str());
    const registry_sandbox sandbox;
    register_runtime(HKEY_CURRENT_USER, beta, runtime_folder(L"130.0.0.7", true));

    const std::wstring data_folder = (scratch::work() / "launcher_data").wstring();
    environment_result seen;
    ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, data_folder.c_str(), nullptr,
                                                       recording_handler(seen).get()),
              S_OK);
    EXPECT_FALSE(seen.invoked);  // never inside the call
    pump_until([&] { return seen.invoked; }, std::chrono::seconds(5));
    ASSERT_TRUE(seen.invoked);
    EXPECT_EQ(seen.result, S_OK);
    EXPECT_TRUE(seen.environment);

    // The fields are separated by tabs: the entry point, its first argument, the runtime kind (0
    // for an installed one), the data folder, then what was read from the options, ending in two
    // empty fields.
    const std::string line = "CreateWebViewEnvironmentWithOptionsInternal\ttrue\t0\t" +
                             fs::path(data_folder).string() + "\t86.0.616.0\t\t\n";
    // Only the start of the log is compared, so whatever the runtime logs later does not matter.
    EXPECT_EQ(scratch::read(log).substr(0, line.size()), line);
    // Its objects are in use: the runtime stays loaded.
    EXPECT_NE(GetModuleHandleW(runtime_library_path(find_web_view_runtime()).c_str()), nullptr);
}

// A fixed-version runtime named by the environment is started as one (runtime kind 1), whatever
// the registry holds; the Edge browser's folder and a folder without the DLL are refused at once.
TEST(CreateEnvironment, StartsTheFixedVersionRuntimeTheEnvironmentNames) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const fs::path log = scratch::work() / "fixed_runtime.log";
    fs::remove(log);
    SetEnvironmentVariableW(L"TORVALE_TEST_RUNTIME_LOG", log.wstring().c_str());
    const registry_sandbox sandbox;
    // A usable runtime is registered on purpose: if the variable were ignored, this one would
    // start and the log would show kind 0 instead of 1.
    register_runtime(HKEY_CURRENT_USER, stable, runtime_folder(L"131.0.0.12", true));
    // The folder's name is no version number, so a fixed runtime cannot be held to the minimum
    // that registered ones must meet.
    const std::wstring fixed = runtime_folder(L"Microsoft.WebView2.FixedVersionRuntime.x64", true);

    {
        // Scoped, so that the refusals below set their own folder and the last check runs with
        // none set.
        const scoped_variable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed.c_str());
        environment_result seen;
        // The environment wins over a folder the caller names.
        ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(L"C:\\Elsewhere", L"C:\\data", nullptr,
                                                           recording_handler(seen).get()),
                  S_OK);
        pump_until([&] { return seen.invoked; }, std::chrono::seconds(5));
        EXPECT_EQ(seen.result, S_OK);
        const std::string line = "CreateWebViewEnvironmentWithOptionsInternal\ttrue\t1\tC:\\data\t";
        EXPECT_EQ(scratch::read(log).substr(0, line.size()), line);
    }
    struct refusal {
        const wchar_t* folder;
        HRESULT result;
    };
    const std::wstring without_library = runtime_folder(L"FixedWithoutLibrary", false);
    // The first two differ in case and in having a version folder, and both must be recognised as
    // the browser's. Their error differs from that of a missing DLL, which shows they are refused
    // for what they are, not for what they lack.
    const refusal refusals[] = {
        {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\131.0.2903.146",
         HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {L"C:\\Program Files (x86)\\Microsoft\\edge\\APPLICATION", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {without_library.c_str(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    // The registered stable runtime is still there, so each refusal also shows that a bad folder
    // does not fall back to the registry.
    for (const refusal& r : refusals) {
        const scoped_variable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", r.folder);
        environment_result seen;
        EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr,
                                                           recording_handler(seen).get()),
                  r.result);
        pump_until([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(seen.invoked);
    }
    // Named by the caller alone, the same.
    environment_result seen;
    // The variable is unset again by now, so the caller's argument alone decides, and the
    // registered runtime is still not used in its place.
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(without_library.c_str(), L"C:\\data", nullptr,
                                                       recording_handler(seen).get()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// A runtime that refuses the request at once: its answer is passed on, and since it has nothing
// left in use, it is unloaded again.
TEST(CreateEnvironment, PassesOnARefusalAndUnloadsTheRuntime) {
    const registry_sandbox sandbox;
    register_runtime(HKEY_CURRENT_USER, stable, runtime_folder(L"130.0.0.9", true));
    // Looked up before the call, to ask for the module by its full path afterwards. This version
    // appears in no other test that starts a runtime, so a copy still loaded from one of them
    // cannot be mistaken for it.
    const std::wstring library = runtime_library_path(find_web_view_runtime());
    SetEnvironmentVariableW(L"TORVALE_TEST_RUNTIME_FAIL", L"refuse");
    environment_result seen;
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr,
                                                       recording_handler(seen).get()),
              E_ACCESSDENIED);
    // Cleared right after the call, so that runtimes started by later tests in this process do not
    // refuse too.
    SetEnvironmentVariableW(L"TORVALE_TEST_RUNTIME_FAIL", nullptr);
    EXPECT_EQ(GetModuleHandleW(library.c_str()), nullptr);
    // The refusal was already returned by the call, so the handler must not report it a second
    // time through the message loop.
    pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(seen.invoked);
}

}  // namespace
