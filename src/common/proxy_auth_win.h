#pragma once
// A proxy that answered 407: the credentials the request answers it with, once.

#include <windows.h>

#include <winhttp.h>

// Sets the request's answer to the proxy's challenge: the player's Windows logon where the proxy
// offers Negotiate or NTLM, else the login set with set_proxy_login (common/proxy_login.h) where it
// offers Basic. False when there is nothing to answer with; the request is then refused.
bool answer_proxy_challenge(HINTERNET request);
