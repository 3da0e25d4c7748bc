#pragma once
// A proxy that answered 407: the credentials the request answers it with, once.

#include "common/proxy_login.h"

#include <windows.h>

#include <winhttp.h>

// Sets the request's answer to the proxy's challenge: the player's Windows logon where the proxy
// offers Negotiate or NTLM, else the login set with set_proxy_login (common/proxy_login.h) where it
// offers Basic. Says what a second 407 would mean: none when the request was given an answer to
// send, else why it cannot be (and the request is then refused without being sent again).
struct proxy_answer {
    bool send_again = false;
    proxy_refusal if_refused = proxy_refusal::logon_refused;
};
proxy_answer answer_proxy_challenge(HINTERNET request);

// Hands the login set (if any) to the request before it is sent: WinHTTP then answers a proxy's
// Basic challenge with it by itself, once, where it answers at all (Wine does, sending the request
// once more on its own, so a caller that sent it again too would meet a third 407).
void offer_proxy_login(HINTERNET request);

// Whether the request last sent carried a Proxy-Authorization: the proxy's 407 then refused it.
bool proxy_login_sent(HINTERNET request);

// The session every request of the process goes through, with the system's proxy settings: the
// automatic proxy (the user's settings, auto-detection and script included), but where the user's
// settings name only a fixed proxy, that proxy by name. Both mean the same on Windows; Wine's
// WinHTTP honours only the named one. Nullptr when WinHTTP cannot open a session.
HINTERNET open_session_with_system_proxy(const wchar_t* agent);
