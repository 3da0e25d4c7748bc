/*
 * Downloads the release manifest's text and passes it straight to the parser, whose verdict it
 * returns.
 */
#include "common/http.h"
#include "launcher/updater/manifest.h"

bool fetch_manifest(const std::string& site_base_url, json_value& manifest) {
    return parse_manifest(fetch_text(site_base_url + "releases/manifest.json"), manifest);
}
