/*
 * Fetches a site's patch notes, status and manifest and checks that each has the JSON shape
 * expected of it. Each check returns one sentence for the first fault it meets, or an empty
 * string, and strict_problems gathers the sentences that are not empty. Addresses are built by
 * plain appending, so the site's closing slash is required.
 */
#include "strict_checks.h"

#include "common/failure.h"
#include "common/http.h"
#include "common/json.h"
#include "release/names.h"

namespace {

std::string notes_problem(const std::string& site) {
    const std::string body = fetch_text(site + "api/patch_notes");
    if (body.empty()) return "the patch notes do not answer: " + last_failure();
    json_value notes;
    // The first-character test also refuses blanks before the array, which a JSON parser would
    // normally accept.
    if (body[0] != '[' || !parse_json(body.data(), body.size(), notes) || notes.kind != json_kind::array)
        return "the patch notes are not one JSON array";
    for (const json_value& note : notes.items) {
        // An empty items array passes, as does an empty list of notes; a single item that is not a
        // string fails its note.
        bool items_ok = note.member("items").kind == json_kind::array;
        for (const json_value& item : note.member("items").items)
            items_ok = items_ok && item.kind == json_kind::string;
        if (note.member("title").kind != json_kind::string || !items_ok)
            return "a patch note is not {\"title\": text, \"items\": [text...]}: the page shows it blank";
    }
    return "";
}

// A site may serve no status; one that answers must answer what the page reads.
std::string status_problem(const std::string& site) {
    const std::string body = fetch_text(site + "api/status");
    if (body.empty())
        return last_failure() == "HTTP 404" ? "" : "the status does not answer: " + last_failure();
    json_value status;
    if (!parse_json(body.data(), body.size(), status) || status.kind != json_kind::object ||
        status.member("ok").kind != json_kind::boolean)
        return "the status is not a JSON object with \"ok\" (true or false)";
    return "";
}

std::string executable_problem(const std::string& site) {
    const std::string body = fetch_text(site + "releases/manifest.json");
    json_value manifest;
    if (!parse_json(body.data(), body.size(), manifest)) return "the manifest cannot be read again";
    // Folded as torvale-release folds it: Windows finds the file whatever its letters' case.
    for (const json_value& file : manifest.member("windows").member("files").items)
        if (folded_name(file.text_or("name", "")) == "torvale3d.exe") return "";
    return "the manifest does not list torvale3d.exe, the game's executable";
}

}  // namespace

std::vector<std::string> strict_problems(const std::string& site) {
    std::vector<std::string> problems;
    // The braced list runs all three checks, in this order, before the loop starts, so a fault in
    // the notes does not hide one in the manifest.
    for (const std::string& problem : {notes_problem(site), status_problem(site), executable_problem(site)})
        if (!problem.empty()) problems.push_back(problem);
    return problems;
}
