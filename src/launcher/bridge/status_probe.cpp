/*
 * Blocks until the request ends, then posts its answer if post is set.
 */
#include "launcher/bridge/status_probe.h"

#include "common/http.h"

void status_probe(const std::string& site, const page_message_sink& post) {
    const std::string reply = fetch_text(site + "api/status");
    if (post) post(status_message(reply));
}
