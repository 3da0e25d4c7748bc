#include "launcher/updater/end_words.h"

#include "common/failure.h"

namespace {

constexpr char not_published_text[] = "No version of the game has been published yet. Try again in a while.";
constexpr char sign_in_text[] =
    "Your network asks you to sign in. Open a web page to sign in, then press Retry.";

struct words_row {
    no_manifest_cause cause;
    refusal_kind kind;  // for refused; none elsewhere
    const char* with_game;
    const char* without_game;
};

// The refusals tell the player with a wrong clock, or whose site serves an old or unsigned release,
// which it is; a signature that does not verify and any refusal not listed read alike.
constexpr words_row rows[] = {
    {no_manifest_cause::unreachable, refusal_kind::none,
     "The world could not be reached to look for updates.", "The world could not be reached."},
    {no_manifest_cause::not_published, refusal_kind::none, not_published_text, not_published_text},
    {no_manifest_cause::sign_in, refusal_kind::none, sign_in_text, sign_in_text},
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
            game_present ? row.with_game : row.without_game};
}

no_manifest_cause cause_of_missing_manifest(bool site_answered) {
    if (last_failure_transient() || last_failure_unreachable() || !site_answered)
        return no_manifest_cause::unreachable;
    return no_manifest_cause::not_published;
}
