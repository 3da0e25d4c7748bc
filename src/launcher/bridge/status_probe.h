#pragma once
// The world status probe: one request to the site's "api/status" on a thread of its own, and one
// status message with the site's answer passed on unchanged (or null when there is none).

#include "launcher/bridge/page_messages.h"

#include <string>

// The thread's body: asks `site` + "api/status" and posts the status message.
void status_probe(const std::string& site, const page_message_sink& post);
