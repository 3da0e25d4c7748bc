#pragma once
// The runtime's line to its bridge process: a loopback socket carrying one JSON object a line. A
// thread of its own reads the socket and posts every line to a hidden message-only window made on
// the thread that opened the first connection, so each line is handled there, between that
// thread's messages, as the real runtime delivers its completions and events.

#include "common/json.h"

#include <winsock2.h>

#include <functional>
#include <memory>
#include <string>

class bridge_connection {
public:
    // Everything the bridge says, and then (with a null value of kind null and `closed` true) that
    // the line is gone. Called on the opening thread only.
    using listener = std::function<void(const json_value& event, bool closed)>;

    // Connects to the bridge named by TORVALE_CHROMIUM_BRIDGE ("127.0.0.1:PORT"); null when there
    // is none or it does not answer.
    static std::unique_ptr<bridge_connection> open(listener on_event);

    bridge_connection(SOCKET socket, unsigned id, listener on_event);
    ~bridge_connection();
    bridge_connection(const bridge_connection&) = delete;
    bridge_connection& operator=(const bridge_connection&) = delete;

    // Sends one line (a JSON object without its line end); false once the line is gone.
    bool send(const std::string& line);

    // Hands one line or the end of the connection to the listener of connection `id`.
    static void deliver(unsigned id, const std::string* line);

private:
    SOCKET socket_;
    unsigned id_;
    HANDLE reader_ = nullptr;
    listener on_event_;
    bool gone_ = false;
};
