// Reads back what an installation leaves on the system, for the end-to-end test script:
//
//   install_probe folders          the folders the launcher uses, one "name<TAB>path" a line
//   install_probe link FILE.lnk    the shell link's target, folder, description, icon, ...
//   install_probe entry            every value of the Uninstall entry: name, type, size, data
//   install_probe message SECONDS  waits for a message box captioned "Torvale": its window,
//                                  its X window, text and buttons
//   install_probe gone WINDOW SECONDS
//                                  waits for that message box window to be closed
//   install_probe run [--no-temp] COMMAND_LINE
//                                  runs a command line the way the list of installed programs
//                                  does (CreateProcessW without an application name), waits for
//                                  it and prints its exit code; --no-temp first gives it a
//                                  temporary folder whose path does not fit in 260 characters
//   install_probe sleep SECONDS    prints its own process id, then sleeps: a launcher that has
//                                  not ended yet, for the finish-removal copy to wait on
//
// Output is UTF-8. Exit code 0 on success, 2 when there is nothing to read.

#include "launcher/core/folders.h"
#include "launcher/win32/handle_win.h"
#include "utf8_text_win.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void line(const char* name, const std::wstring& value) {
    std::printf("%s\t%s\n", name, utf8_text(value).c_str());
}

std::wstring known_folder(const KNOWNFOLDERID& id) {
    wchar_t* raw = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &raw)) && raw) path = raw;
    CoTaskMemFree(raw);
    return path;
}

int print_folders() {
    set_up_folders();
    line("install_folder", install_folder);
    line("player_data_folder", player_data_folder);
    line("programs", known_folder(FOLDERID_Programs));
    line("desktop", known_folder(FOLDERID_Desktop));
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    line("temp", length > 0 && length <= MAX_PATH ? std::wstring(temp, length) : std::wstring());
    return 0;
}

template <typename Interface>
void release(Interface* object) {
    if (object) object->Release();
}

int print_link(const wchar_t* file) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return 2;
    IPersistFile* persist = nullptr;
    int result = 2;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file, STGM_READ))) {
        wchar_t text[MAX_PATH * 2] = L"";
        // The item list is what the shell starts; Wine's raw path is kept in the ANSI code page.
        PIDLIST_ABSOLUTE items = nullptr;
        if (FAILED(link->GetIDList(&items)) || items == nullptr || !SHGetPathFromIDListW(items, text))
            link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
        CoTaskMemFree(items);
        line("target", text);
        text[0] = 0;
        link->GetWorkingDirectory(text, MAX_PATH * 2);
        line("folder", text);
        text[0] = 0;
        link->GetDescription(text, MAX_PATH * 2);
        line("description", text);
        text[0] = 0;
        link->GetArguments(text, MAX_PATH * 2);
        line("arguments", text);
        text[0] = 0;
        int icon_index = -1;
        link->GetIconLocation(text, MAX_PATH * 2, &icon_index);
        line("icon", text);
        std::printf("icon_index\t%d\n", icon_index);
        WORD hotkey = 0xFFFF;
        link->GetHotkey(&hotkey);
        std::printf("hotkey\t%u\n", static_cast<unsigned>(hotkey));
        int show = -1;
        link->GetShowCmd(&show);
        std::printf("show\t%d\n", show);
        result = 0;
    }
    release(persist);
    release(link);
    return result;
}

const char* type_name(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "other";
    }
}

// One line a value: name, type, data size in bytes, then the data (a text without its
// terminating zero, marked "unterminated" when the stored data does not end in one; a number).
int print_entry() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Torvale",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return 2;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD name_size = 256;
        DWORD type = 0;
        std::vector<BYTE> data(4096);
        DWORD data_size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, index, name, &name_size, nullptr, &type, data.data(), &data_size) !=
            ERROR_SUCCESS)
            break;
        std::printf("%s\t%s\t%lu\t", utf8_text(name).c_str(), type_name(type),
                    static_cast<unsigned long>(data_size));
        if (type == REG_DWORD && data_size == 4) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), 4);
            std::printf("%lu\n", static_cast<unsigned long>(number));
        } else if (type == REG_SZ) {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data_size / 2);
            const bool terminated = !text.empty() && text.back() == L'\0';
            if (terminated) text.pop_back();
            std::printf("%s%s\n", utf8_text(text).c_str(), terminated ? "" : "\tunterminated");
        } else {
            std::printf("?\n");
        }
    }
    RegCloseKey(key);
    return 0;
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
    wchar_t class_name[64] = L"";
    GetClassNameW(child, class_name, 64);
    wchar_t text[1024] = L"";
    GetWindowTextW(child, text, 1024);
    const std::wstring kind = class_name;
    if (kind == L"Button" && IsWindowVisible(child))
        line("button", text);
    else if (kind == L"Static" && GetDlgCtrlID(child) == 0xFFFF)
        line("text", text);
    return TRUE;
}

int print_message(int seconds) {
    for (int waited = 0; waited < seconds * 10; ++waited) {
        HWND box = FindWindowW(L"#32770", L"Torvale");
        if (box && IsWindowVisible(box)) {
            // The box's own window tells whether it was answered: Wine shows the next box in the
            // X window of the last one, but a new box is a new window. The X window is where the
            // script clicks, so that it answers this very box.
            std::printf("window\t%llu\n",
                        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(box)));
            const auto x_window = reinterpret_cast<std::uintptr_t>(GetPropW(box, L"__wine_x11_whole_window"));
            if (x_window) std::printf("x_window\t%llu\n", static_cast<unsigned long long>(x_window));
            EnumChildWindows(box, print_child, 0);
            return 0;
        }
        Sleep(100);
    }
    return 2;
}

int wait_until_gone(HWND box, int seconds) {
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (!IsWindow(box)) return 0;
        Sleep(100);
    }
    return 1;
}

int run_command(std::wstring command_line, bool without_temp) {
    if (without_temp) {
        const std::wstring too_long = L"C:\\" + std::wstring(300, L'x');
        SetEnvironmentVariableW(L"TMP", too_long.c_str());
        SetEnvironmentVariableW(L"TEMP", too_long.c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 2;
    const handle_owner thread(process.hThread);
    const handle_owner running(process.hProcess);
    WaitForSingleObject(running.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(running.get(), &code);
    std::printf("exit\t%lu\n", static_cast<unsigned long>(code));
    return 0;
}

int sleep_for(int seconds) {
    std::printf("pid\t%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"folders") return print_folders();
    if (command == L"link" && argc > 2) return print_link(argv[2]);
    if (command == L"entry") return print_entry();
    if (command == L"message") return print_message(argc > 2 ? _wtoi(argv[2]) : 10);
    if (command == L"gone" && argc > 3)
        return wait_until_gone(
            reinterpret_cast<HWND>(static_cast<std::uintptr_t>(_wcstoui64(argv[2], nullptr, 10))),
            _wtoi(argv[3]));
    if (command == L"run" && argc > 3 && std::wstring(argv[2]) == L"--no-temp")
        return run_command(argv[3], true);
    if (command == L"run" && argc > 2) return run_command(argv[2], false);
    if (command == L"sleep" && argc > 2) return sleep_for(_wtoi(argv[2]));
    std::fprintf(stderr, "usage: install_probe folders | link FILE | entry | message SECONDS | gone WINDOW "
                         "SECONDS | run [--no-temp] COMMAND_LINE | sleep SECONDS\n");
    return 2;
}
