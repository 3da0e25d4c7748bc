/*
 * Keeps the process's one proxy login behind a mutex and translates between refusal reasons and
 * their texts. Setting, forgetting and reading all go through record(), and readers get a copy, so
 * no reference to the guarded strings leaves the lock. The refusals table serves both directions:
 * a reason is noted as its text, and that text is later recognised as the reason.
 */
#include "common/proxy_login.h"

#include "common/failure.h"
#include "common/never_destroyed.h"

#include <mutex>

namespace {

struct login_record {
    std::mutex lock;
    proxy_login login;
};

// Detached probes may still read it while the process ends, so it is never destroyed.
login_record& record() {
    static never_destroyed<login_record> kept;
    return kept.get();
}

struct refusal_words {
    proxy_refusal why;
    const char* words;
};

// Texts must stay distinct, since proxy_refusal_in finds the reason by comparing the whole text.
constexpr refusal_words refusals[] = {
    {proxy_refusal::login_wanted, "the proxy asks for a user name and password (HTTP 407)"},
    {proxy_refusal::login_refused, "the proxy refused the user name and password (HTTP 407)"},
    {proxy_refusal::logon_refused, "the proxy refused this computer's Windows logon (HTTP 407)"},
};

}  // namespace

std::optional<proxy_login> split_proxy_login(std::string_view user_and_password) {
    const std::size_t colon = user_and_password.find(':');
    // "ann:a:b" gives user "ann" and password "a:b"; "ann:" is accepted with an empty password,
    // while ":pw" and "ann" are refused.
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    return proxy_login{std::string(user_and_password.substr(0, colon)),
                       std::string(user_and_password.substr(colon + 1))};
}

bool set_proxy_login(std::string_view user_and_password) {
    // Parsed before the lock is taken, so refused text leaves the stored login untouched.
    std::optional<proxy_login> login = split_proxy_login(user_and_password);
    if (!login) return false;
    const std::lock_guard<std::mutex> held(record().lock);
    record().login = std::move(*login);
    return true;
}

void forget_proxy_login() {
    const std::lock_guard<std::mutex> held(record().lock);
    record().login = proxy_login{};
}

proxy_login current_proxy_login() {
    const std::lock_guard<std::mutex> held(record().lock);
    return record().login;
}

void note_proxy_refusal(proxy_refusal why) {
    // The value none has no row, so passing it notes nothing.
    for (const refusal_words& row : refusals)
        if (row.why == why) note_failure(row.words);
}

void note_proxy_refusal() {
    note_proxy_refusal(current_proxy_login().user.empty() ? proxy_refusal::login_wanted
                                                          : proxy_refusal::login_refused);
}

proxy_refusal proxy_refusal_in(std::string_view reason) {
    for (const refusal_words& row : refusals)
        if (reason == row.words) return row.why;
    return proxy_refusal::none;
}
