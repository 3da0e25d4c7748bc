#pragma once
// The user name and password a proxy that asks for them (HTTP 407) is answered with, set once at
// start-up before any request and only read afterwards. Never logged: the fetcher reads it only
// to hand it to the HTTP client.

#include <string>
#include <string_view>

struct proxy_login {
    std::string user;
    std::string password;
};

// Takes "USER:PASSWORD" (the password may hold ":"); false, keeping nothing, without a ":" or a user.
bool set_proxy_login(std::string_view user_and_password);

// The login set; an empty user when none is.
const proxy_login& current_proxy_login();

// Notes why a request failed when the proxy answered 407: it asked for a login where none is set,
// or refused the one given.
void note_proxy_refusal();
