/*
 * Puts status documents on a local test site, runs status_probe against it and compares the
 * messages it posts. A well-formed JSON object is passed on unchanged inside a status message; a
 * wrong body or a failed request gives one message with null, so the page gets an answer either
 * way. The last test looks at the request the site received instead of the answer.
 */
#include "launcher/bridge/status_probe.h"

#include "test_site.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Collects the messages in a local vector that is handed back as soon as status_probe returns, so
// the messages must have been posted by then.
std::vector<std::u16string> probe(const std::string& site) {
    std::vector<std::u16string> posted;
    status_probe(site, [&](std::u16string message) { posted.push_back(std::move(message)); });
    return posted;
}

const std::u16string null_status = u"{\"t\":\"status\",\"status\":null}";

}  // namespace

TEST(StatusProbe, PassesTheWorldsObjectOnUnchanged) {
    test_site::put_file("shell/up/api/status", "{\"ok\":true,\"online\":1,\"uptime_s\":5400}");
    EXPECT_EQ(probe(test_site::url("shell/up/")),
              std::vector<std::u16string>{
                  u"{\"t\":\"status\",\"status\":{\"ok\":true,\"online\":1,\"uptime_s\":5400}}"});
}

TEST(StatusProbe, AnythingElseIsNull) {
    test_site::put_file("shell/space/api/status", " {\"ok\":true}");
    test_site::put_file("shell/bom/api/status", "\xEF\xBB\xBF{\"ok\":true}");
    test_site::put_file("shell/array/api/status", "[]");
    test_site::put_file("shell/brace/api/status", "{");
    // Inserted as it is, this body would close the status member and add a second "t" that says
    // "state".
    test_site::put_file("shell/forged/api/status", "{},\"t\":\"state\",\"state\":\"ready\"");
    // This document is good, so the null for the two "down" sites must come from the way they are
    // served.
    test_site::put_file("shell/down/api/status", "{\"ok\":true}");
    const std::string sites[] = {
        test_site::url("shell/space/"),
        test_site::url("shell/bom/"),
        test_site::url("shell/array/"),
        test_site::url("shell/brace/"),
        test_site::url("shell/forged/"),
        test_site::url("shell/down/", "~503/"),
        test_site::url("shell/down/", "~empty/"),
        test_site::url("shell/missing/"),
        "http://127.0.0.1:1/",
    };
    // The whole list is compared, so posting nothing or posting twice fails as well.
    for (const std::string& site : sites)
        EXPECT_EQ(probe(site), std::vector<std::u16string>{null_status}) << site;
}

TEST(StatusProbe, AsksTheGivenSitesStatusDocument) {
    test_site::put_file("shell/elsewhere/api/status", "{\"ok\":false}");
    probe(test_site::url("shell/elsewhere/"));
    const auto requests = test_site::requests("shell/elsewhere/");
    // Exactly one request, and the test stops here otherwise, since the lines below index the
    // first one.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/shell/elsewhere/api/status");
    EXPECT_EQ(requests[0].user_agent, "Torvale updater");
}
