// A stand-in for the game, "torvale3d.exe", for the demo: a window that says which release it is
// (the text of "release.txt" beside it, which the release carries) and shows the five settings the
// launcher manages, as read from the game's "settings.txt".

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// `name` must match the key in settings.txt exactly, since it is compared byte for byte;
// `fallback` is shown when the file has no line for that key.
struct setting {
    const char* name;
    const wchar_t* label;
    const char* fallback;
};

constexpr std::array<setting, 5> settings{{
    {"window_mode", L"Display", "windowed"},
    {"resolution", L"Resolution", "auto"},
    {"renderer", L"Graphics", "auto"},
    {"view_picture", L"Default view", "3d"},
    {"save_password", L"Save password", "0"},
}};

constexpr COLORREF deep_green = RGB(7, 32, 23);
constexpr COLORREF green = RGB(15, 59, 42);
constexpr COLORREF gold = RGB(217, 169, 58);
constexpr COLORREF parchment = RGB(236, 226, 200);

// The first call only measures, the second converts into a string of that size. The length is
// passed explicitly, so no terminator is counted or stored. Empty input measures 0 and gives an
// empty string.
std::wstring wide(const std::string& utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// A file that cannot be opened reads as an empty string, which lines_of turns into no lines, so a
// missing file needs no handling of its own. Binary mode leaves any carriage return in place for
// lines_of to strip.
std::string file_text(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at line feeds and drops one carriage return before each: "a\r\n\nb" gives "a", "" and
// "b". Blank lines are kept, but a line feed at the very end adds no empty line after it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line feed; it then runs to the end of the text, and `start`
        // moves past the end and stops the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The backslash stays on the result, so a file name can be appended directly: "C:\Games\demo.exe"
// gives "C:\Games\".
std::wstring own_folder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.rfind(L'\\') + 1);
}

// Empty when the system does not name the roaming folder; file_text then finds nothing to open and
// each setting shows its fallback.
std::wstring settings_path() {
    wchar_t* roaming = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)))
        path = std::wstring(roaming) + L"\\Torvale\\settings.txt";
    // Needed whether or not the call succeeded; a null pointer is harmless here.
    CoTaskMemFree(roaming);
    return path;
}

// What the window shows, read once at start like a game reads its settings.
struct shown {
    std::wstring release;
    std::wstring release_note;
    std::wstring settings_file;
    std::vector<std::wstring> rows;
};

// Of release.txt only the first two lines count: the release and an optional note under it. Each
// setting gives exactly one row, in the order of `settings`, whatever the order in the file.
shown read_what_to_show() {
    shown result;
    const std::vector<std::string> release = lines_of(file_text(own_folder() + L"release.txt"));
    result.release = release.empty() ? L"(no release.txt beside the game)" : wide(release.front());
    if (release.size() > 1) result.release_note = wide(release[1]);
    result.settings_file = settings_path();
    const std::vector<std::string> lines = lines_of(file_text(result.settings_file));
    for (const setting& s : settings) {
        const std::string prefix = std::string(s.name) + "=";
        std::string value = s.fallback;
        bool from_file = false;
        for (const std::string& line : lines) {
            // The prefix includes the "=", so "renderer_x=1" is not taken for "renderer". The
            // first matching line wins, and an empty value such as "resolution=" still counts as
            // coming from the file, so it is shown without "(default)".
            if (line.compare(0, prefix.size(), prefix) == 0) {
                value = line.substr(prefix.size());
                from_file = true;
                break;
            }
        }
        result.rows.push_back(std::wstring(s.label) + L":  " + wide(value) +
                              (from_file ? L"" : L"   (default)"));
    }
    return result;
}

// Global because the window procedure hands paint nothing but the window. It is filled before the
// window exists and only read afterwards, so a later change to either file shows only after a
// restart.
shown what_to_show;

// The font lives for this one call. The old font must go back into the device context before the
// new one is deleted, since GDI does not free an object that is still selected; each repaint would
// then leak one font per text.
void draw_text(HDC dc, int x, int y, int height, int weight, COLORREF colour, const std::wstring& text) {
    const HFONT font =
        CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_ROMAN, L"Georgia");
    const HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The fills lie on top of each other, so their order matters: gold inset by 24, then green inset
// by 28, leaves a gold border 4 pixels wide. BeginPaint also marks the window as painted; without
// it WM_PAINT would keep coming.
void paint(HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    fill(dc, client, deep_green);
    RECT frame{24, 24, client.right - 24, client.bottom - 24};
    fill(dc, frame, gold);
    RECT inner{28, 28, client.right - 28, client.bottom - 28};
    fill(dc, inner, green);
    // Otherwise each text would be drawn on a box of the device context's background colour
    // instead of the green.
    SetBkMode(dc, TRANSPARENT);
    draw_text(dc, 60, 50, 52, FW_BOLD, gold, L"Torvale");
    draw_text(dc, 62, 110, 22, FW_NORMAL, parchment, L"Demo game, started by the launcher");
    draw_text(dc, 62, 155, 26, FW_BOLD, gold, L"Release:  " + what_to_show.release);
    draw_text(dc, 64, 187, 16, FW_NORMAL, parchment, what_to_show.release_note);
    draw_text(dc, 62, 222, 22, FW_BOLD, gold, L"Settings the launcher manages");
    int y = 257;
    // Five rows 30 apart, starting at 257, leave `y` at 407, which puts the file's path below them
    // at 421.
    for (const std::wstring& row : what_to_show.rows) {
        draw_text(dc, 80, y, 21, FW_NORMAL, parchment, row);
        y += 30;
    }
    draw_text(dc, 62, y + 14, 15, FW_NORMAL, parchment, L"from " + what_to_show.settings_file);
    EndPaint(window, &ps);
}

// Escape destroys the window, WM_DESTROY posts the quit message, and that ends the loop in
// wWinMain. The close button arrives at the same place through DefWindowProcW, which destroys the
// window on WM_CLOSE.
LRESULT CALLBACK demo_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_ESCAPE) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

// The texts are read first because ShowWindow can already lead to a paint.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    what_to_show = read_what_to_show();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = demo_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"TorvaleDemoGame";
    RegisterClassW(&window_class);
    // The class name must equal the one registered above. The style has no sizing border or
    // maximise box, so the fixed positions in paint keep fitting; 760 by 520 includes the title
    // bar and borders.
    const HWND window = CreateWindowExW(
        0, L"TorvaleDemoGame", L"Torvale demo game", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        CW_USEDEFAULT, CW_USEDEFAULT, 760, 520, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    ShowWindow(window, show);
    MSG message;
    // GetMessageW answers 0 for the quit message and -1 for an error, so comparing with 0 ends the
    // loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
