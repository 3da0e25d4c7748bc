#pragma once
// The user name and password a proxy that asks for them (HTTP 407) is answered with: torvale-sync
// sets it from its command line before any request, the launcher from the player's saved login or
// the page's answer while no update runs. Any thread may read it (the world status probes do while
// the page answers). Never logged: the fetcher reads it only to hand it to the HTTP client.

#include <optional>
#include <string>
#include <string_view>

struct proxy_login {
    std::string user;
    std::string password;
};

// "USER:PASSWORD" cut at its first ":" (the password may hold more); nothing without a ":" or a
// user. Basic logins cannot carry a ":" in the user name, so the cut is never ambiguous.
std::optional<proxy_login> split_proxy_login(std::string_view user_and_password);

// Takes "USER:PASSWORD"; false, keeping the login set before, when split_proxy_login refuses it.
bool set_proxy_login(std::string_view user_and_password);

// Drops the login set: the next 407 asks for one again.
void forget_proxy_login();

// A copy of the login set; an empty user when none is.
proxy_login current_proxy_login();

// Why a proxy's 407 ended a request.
enum class proxy_refusal {
    none,           // the reason that stands is no proxy's refusal
    login_wanted,   // it asks for a user name and password (Basic) and none is set
    login_refused,  // it refused the user name and password given
    logon_refused,  // it refused the Windows logon, or asks for a scheme nothing here answers
};

// Notes why a request failed when the proxy answered 407.
void note_proxy_refusal(proxy_refusal why);

// The same, for a client that answers Basic only: the login set was refused, or none was set.
void note_proxy_refusal();

// Which refusal `reason` (a last_failure text) is.
proxy_refusal proxy_refusal_in(std::string_view reason);
