/*
 * Carries text lines between this process and a bridge over TCP. Opening a connection makes a
 * socket, an entry in the shared map and a reader thread. That thread cuts the incoming bytes into
 * lines and posts each to one hidden window, whose procedure looks the connection up by id and
 * calls its listener. The map, the window handle and the id counter have no lock, so connections
 * must be opened, used and destroyed on one thread, and that thread must pump messages or nothing
 * arrives.
 */
#include "connection.h"

#include "runtime_text.h"

#include <ws2tcpip.h>

#include <map>
#include <utility>

namespace {

constexpr UINT line_message = WM_APP + 0x40;  // wParam: connection id; lParam: the line, or null at the end
// Limits how long destroying a connection can block the opening thread.
constexpr DWORD reader_stop_wait_ms = 5000;

HWND hidden_window = nullptr;
// Counts up instead of reusing ids, so a line still queued for a destroyed connection finds no
// entry rather than a newer connection.
unsigned next_id = 1;
std::map<unsigned, bridge_connection*> connections;  // the opening thread's only

LRESULT CALLBACK hidden_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != line_message) return DefWindowProcW(window, message, wparam, lparam);
    // The posted message owns its line, so it is freed here even when the connection has gone.
    const std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
    bridge_connection::deliver(static_cast<unsigned>(wparam), line.get());
    return 0;
}

// Finds the module holding this code by the address of one of its functions, which also works when
// that module is a DLL. The reference count is left alone, so there is nothing to free.
HINSTANCE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&hidden_window_proc), &module);
    return module;
}

bool make_hidden_window() {
    if (hidden_window) return true;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = hidden_window_proc;
    window_class.hInstance = this_module();
    window_class.lpszClassName = L"TorvaleChromiumRuntime";
    RegisterClassW(&window_class);
    hidden_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    window_class.hInstance, nullptr);
    return hidden_window != nullptr;
}

bool winsock_ready() {
    // A function-local static runs WSAStartup once; a failure is remembered and not tried again.
    static const bool ready = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// "127.0.0.1:PORT" from the environment; false when it is missing or not an IPv4 address.
bool bridge_address(sockaddr_in& address) {
    const std::string text = wide_to_utf8_text(environment_text(L"TORVALE_CHROMIUM_BRIDGE"));
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::strtoul(text.c_str() + colon + 1, nullptr, 10)));
    return address.sin_port != 0 && inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) == 1;
}

// The reader's own copy of what it needs, so the thread never touches the bridge_connection
// object.
struct reader_start {
    SOCKET socket;
    unsigned id;
    HWND window;
};

// Ownership passes to the message only when the post succeeds; otherwise the line is freed on
// return.
void post_line(const reader_start& start, std::unique_ptr<std::string> line) {
    if (PostMessageW(start.window, line_message, start.id, reinterpret_cast<LPARAM>(line.get())))
        line.release();
}

// Reads until the bridge or the runtime ends the line; each whole line goes to the window.
DWORD WINAPI read_lines(void* parameter) {
    const std::unique_ptr<reader_start> start(static_cast<reader_start*>(parameter));
    std::string pending;
    char buffer[16384];
    for (;;) {
        const int got = recv(start->socket, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative result an error; both end the loop, and an
        // unfinished line in pending is dropped.
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        // One read may hold several lines or part of one. With {"a":1}, a line end and {"b"
        // pending, end is 7: seven characters are posted, eight erased, and {"b" waits for the
        // next read.
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            post_line(*start, std::make_unique<std::string>(pending.substr(0, end)));
            pending.erase(0, end + 1);
        }
    }
    // Posted after the last line, so the listener hears of the end only once the earlier lines
    // were handled.
    post_line(*start, nullptr);
    return 0;
}

}  // namespace

std::unique_ptr<bridge_connection> bridge_connection::open(listener on_event) {
    sockaddr_in address{};
    if (!winsock_ready() || !bridge_address(address) || !make_hidden_window()) return nullptr;
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return nullptr;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(socket);
        return nullptr;
    }
    const BOOL no_delay = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
    auto connection = std::make_unique<bridge_connection>(socket, next_id++, std::move(on_event));
    auto start = std::make_unique<reader_start>(reader_start{socket, connection->id_, hidden_window});
    connection->reader_ = CreateThread(nullptr, 0, read_lines, start.get(), 0, nullptr);
    // Returning here destroys the connection, which removes its map entry and closes the socket;
    // start is still owned and freed too.
    if (!connection->reader_) return nullptr;
    // The running thread owns the structure from here on.
    start.release();
    return connection;
}

bridge_connection::bridge_connection(SOCKET socket, unsigned id, listener on_event)
    : socket_(socket), id_(id), on_event_(std::move(on_event)) {
    connections[id_] = this;
}

bridge_connection::~bridge_connection() {
    // Removing the entry first makes deliver drop lines that are still queued. The shutdown then
    // wakes a reader blocked in recv, and the socket is closed only after the wait, so that its
    // handle is not freed while the reader is finishing.
    connections.erase(id_);
    shutdown(socket_, SD_BOTH);
    if (reader_) {
        WaitForSingleObject(reader_, reader_stop_wait_ms);
        CloseHandle(reader_);
    }
    closesocket(socket_);
}

bool bridge_connection::send(const std::string& line) {
    if (gone_) return false;
    const std::string whole = line + "\n";
    for (std::size_t sent = 0; sent < whole.size();) {
        // send may take only part of the data, so the loop goes on from the first unsent byte.
        const int wrote = ::send(socket_, whole.data() + sent, static_cast<int>(whole.size() - sent), 0);
        if (wrote <= 0) {
            gone_ = true;
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

void bridge_connection::deliver(unsigned id, const std::string* line) {
    const auto found = connections.find(id);
    if (found == connections.end()) return;
    bridge_connection& connection = *found->second;
    if (!line) {
        connection.gone_ = true;
        connection.on_event_(null_value, true);
        return;
    }
    json_value event;
    // A line that does not parse as JSON is dropped without telling the listener.
    if (parse_json(line->data(), line->size(), event)) connection.on_event_(event, false);
}
