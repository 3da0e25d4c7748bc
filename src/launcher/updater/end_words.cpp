#include "launcher/updater/end_words.h"

#include "common/failure.h"
#include "common/proxy_login.h"

namespace {

constexpr char not_published_text[] = "No version of the game has been published yet. Try again in a while.";
constexpr char sign_in_text[] =
    "Your network asks you to sign in. Open a web page to sign in, then press Retry.";
constexpr char web_page_text[] = "The update site sent a web page instead of the update. Try again later.";
constexpr char proxy_login_text[] = "Your network's proxy asks for a user name and password.";
constexpr char proxy_refused_text[] = "The proxy refused that user name and password. Enter them again.";
constexpr char proxy_logon_text[] =
    "Your network's proxy refused this computer's sign-in. Ask whoever runs the network.";

struct words_row {
    no_manifest_cause cause;
    refusal_kind kind;  // for refused; none elsewhere
    const char* with_game;
    const char* without_game;
    const char* ask = "";
};

// The refusals tell the player with a wrong clock, or whose site serves an old or unsigned release,
// which it is; a signature that does not verify and any refusal not listed read alike.
constexpr words_row rows[] = {
    {no_manifest_cause::unreachable, refusal_kind::none,
     "The world could not be reached to look for updates.", "The world could not be reached."},
    {no_manifest_cause::not_published, refusal_kind::none, not_published_text, not_published_text},
    {no_manifest_cause::sign_in, refusal_kind::none, sign_in_text, sign_in_text},
    {no_manifest_cause::web_page, refusal_kind::none, web_page_text, web_page_text},
    // The password goes only to the proxy the system's settings name; the page asks for it once
    // per refusal, never on its own.
    {no_manifest_cause::proxy_login, refusal_kind::none, proxy_login_text, proxy_login_text, ask_proxy_login},
    {no_manifest_cause::proxy_refused, refusal_kind::none, proxy_refused_text, proxy_refused_text,
     ask_proxy_login},
    {no_manifest_cause::proxy_logon, refusal_kind::none, proxy_logon_text, proxy_logon_text},
    // The record may be the launcher's floor or a release whose files never arrived: the player
    // need not have had a newer version installed.
    // With the game on disk, a lagging edge or mirror is the likely cause, and the game is whole.
    {no_manifest_cause::refused, refusal_kind::rollback,
     "The update site is behind your game. You can play; Torvale looks again next time.",
     "The site offers an older version than one this computer has already accepted. Try again later."},
    {no_manifest_cause::refused, refusal_kind::expired,
     "The published version has expired. Check your computer's date and time, or try again later.",
     "The published version has expired. Check your computer's date and time, or try again later."},
    {no_manifest_cause::refused, refusal_kind::clock,
     "Your computer's clock is wrong. Set the date and time, then try again.",
     "Your computer's clock is wrong. Set the date and time, then try again."},
    {no_manifest_cause::refused, refusal_kind::signature,
     "The published version could not be verified. Try again later.",
     "The published version could not be verified. Try again later."},
};

const words_row& row_of(no_manifest_cause cause, refusal_kind kind) {
    if (cause != no_manifest_cause::refused) kind = refusal_kind::none;
    for (const words_row& row : rows)
        if (row.cause == cause && row.kind == kind) return row;
    return rows[std::size(rows) - 1];
}

}  // namespace

end_words no_manifest_words(no_manifest_cause cause, refusal_kind kind, bool game_present) {
    const words_row& row = row_of(cause, kind);
    return {game_present ? state_word::offline : state_word::failed,
            game_present ? row.with_game : row.without_game, row.ask};
}

no_manifest_cause cause_of_missing_manifest(bool site_answered) {
    switch (proxy_refusal_in(last_failure())) {
    case proxy_refusal::login_wanted:
        return no_manifest_cause::proxy_login;
    case proxy_refusal::login_refused:
        return no_manifest_cause::proxy_refused;
    case proxy_refusal::logon_refused:
        return no_manifest_cause::proxy_logon;
    case proxy_refusal::none:
        break;
    }
    if (last_failure_transient() || last_failure_unreachable() || !site_answered)
        return no_manifest_cause::unreachable;
    return no_manifest_cause::not_published;
}

no_manifest_cause cause_of_web_page(network_verdict verdict) {
    return verdict == network_verdict::internet ? no_manifest_cause::web_page : no_manifest_cause::sign_in;
}
