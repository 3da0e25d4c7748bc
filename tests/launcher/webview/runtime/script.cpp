// The test's script: what the page and the player do once the page has loaded, one command a line.
//
//   word SENDER TEXT      the document at SENDER posts the string TEXT (the rest of the line)
//   json SENDER JSON      the document at SENDER posts something other than a string
//   navigate URI          a link to URI is followed inside the web view
//   new_window URI        the page asks for a new window on URI
//   wait_post TEXT        waits (20 s at most) for a posted page message holding TEXT that no
//                         earlier wait_post has taken
//   sleep MS              waits MS milliseconds
//   process_failed KIND   the runtime's process of that kind fails (0 the browser, 1 the page's
//                         renderer...), as ProcessFailed reports it
//   next_web_view         ends the part played in the first web view whose page loads; what
//                         follows is played in the next one (a web view made again)
//
// Lines that are empty or begin with "#" are skipped. A wait that times out ends the script.

#include "objects.h"
#include "runtime_log.h"
#include "scheduler.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::wstring widen_utf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// The part of the script for the `view`th web view (from 0) whose page loads.
std::vector<std::wstring> read_script(std::size_t view) {
    const std::wstring path = environment_text(L"TORVALE_TEST_RUNTIME_SCRIPT");
    std::vector<std::wstring> lines;
    if (path.empty()) return lines;
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::string line;
    std::size_t part = 0;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "next_web_view")
            ++part;
        else if (part == view && !line.empty() && line[0] != '#')
            lines.push_back(widen_utf8(line));
    }
    return lines;
}

struct player {
    com_ptr<test_web_view> view;
    std::vector<std::wstring> lines;
    std::size_t next = 0;
    std::vector<bool> taken;  // posts a wait_post has matched
    DWORD waiting_since = 0;
    bool waiting = false;
};

player script;
std::size_t views_loaded = 0;

// The command's first word and the rest of the line.
std::pair<std::wstring, std::wstring> split(const std::wstring& text) {
    const std::size_t blank = text.find(L' ');
    if (blank == text.npos) return {text, L""};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// True when the command is done; false to try it again on the next pass.
bool run(const std::wstring& line) {
    const auto [command, rest] = split(line);
    if (command == L"word" || command == L"json") {
        const auto [sender, message] = split(rest);
        script.view->fire_word(sender, message, command == L"word");
        return true;
    }
    if (command == L"navigate") {
        script.view->fire_navigation(rest, true);
        return true;
    }
    if (command == L"process_failed") {
        const auto kind =
            static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::wcstol(rest.c_str(), nullptr, 10));
        script.view->fire_process_failed(kind);
        return true;
    }
    if (command == L"new_window") {
        script.view->fire_new_window(rest);
        return true;
    }
    if (command == L"wait_post" || command == L"sleep") {
        if (!script.waiting) {
            script.waiting = true;
            script.waiting_since = GetTickCount();
        }
        const DWORD waited = GetTickCount() - script.waiting_since;
        if (command == L"sleep") return waited >= static_cast<DWORD>(std::wcstoul(rest.c_str(), nullptr, 10));
        const auto& posts = script.view->posts();
        script.taken.resize(posts.size());
        for (std::size_t index = 0; index < posts.size(); ++index) {
            if (!script.taken[index] && posts[index].find(rest) != std::wstring::npos) {
                script.taken[index] = true;
                return true;
            }
        }
        if (waited < 20000) return false;
        log_event({L"script.timeout", line});
        script.next = script.lines.size();
        return false;
    }
    log_event({L"script.unknown", line});
    return true;
}

void step() {
    while (script.view && script.next < script.lines.size()) {
        const std::wstring& line = script.lines[script.next];
        if (!run(line)) break;
        script.waiting = false;
        log_event({L"script.done", line});
        ++script.next;
    }
    if (script.view && script.next >= script.lines.size()) {
        log_event({L"script.end"});
        script.view.reset();
    }
}

}  // namespace

void page_loaded(test_web_view& view) {
    script = player{};
    script.view = com_ptr<test_web_view>::share(&view);
    script.lines = read_script(views_loaded++);
    set_idle_step(step);
}
