#pragma once
// What the page says when a run ends without a manifest it can take, in one table: the player
// learns whether the site has nothing published, could not be asked (no answer, a busy server, a
// transfer cut off) or offered a release the launcher refuses, and whether the game on disk may
// be played meanwhile.

#include "launcher/bridge/page_messages.h"
#include "launcher/updater/web_page.h"
#include "release/manifest_signature.h"

enum class no_manifest_cause {
    unreachable,    // no answer, or none that could be used: a busy server, a transfer cut off
    not_published,  // the site answers, but has no manifest, or one no launcher can read
    refused,        // a manifest came and was refused; its kind says why
    sign_in,        // the network answered with its own web page: the player must sign in to it
    web_page,       // a web page came while the network says it reaches the internet: the site's
    proxy_login,    // the proxy asks for a user name and password (Basic): the page asks the player
    proxy_refused,  // the proxy refused the user name and password the player gave: asked again
    proxy_logon,    // the proxy refused the Windows logon, or wants what nothing here can give
};

struct end_words {
    state_word state;
    const char* doing;
    const char* ask = "";  // the question the page asks with them (page_messages.h); "" none
};

// The final state and words: "offline" when the game is on disk, so that it can still be played.
end_words no_manifest_words(no_manifest_cause cause, refusal_kind kind, bool game_present);

// Why the last fetch of the manifest failed, from its reason (common/failure.h): a proxy's refusal
// says which; a busy server and a cut transfer are unreachable whatever else answered; a site that
// answered the patch notes and then had no manifest (a 404, a body that is none) has published
// nothing.
no_manifest_cause cause_of_missing_manifest(bool site_answered);

// Which words a web page in place of the manifest gets: the network's own verdict may say it
// reaches the internet, and the page is then the site's; otherwise (or unknown) a sign-in.
no_manifest_cause cause_of_web_page(network_verdict verdict);
