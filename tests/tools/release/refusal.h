#pragma once
// Runs torvale-release's publishing over builds it must refuse.

#include "release/release.h"
#include "tool_fixtures.h"

#include <gtest/gtest.h>

struct bad_build {
    const char* label;
    // The build's entries: "dir/" makes a sub-folder, "@name" a link to nothing, "^name" a link to
    // a file beside the build folder, else a file.
    std::vector<std::string> names;
    const char* named;  // what the problems must name
};

// Every refusal names the culprit and leaves the site untouched: nothing is half-published.
inline void expect_refused(const std::vector<bad_build>& cases) {
    for (const bad_build& c : cases) {
        const std::filesystem::path folder = scratch::folder(std::string("refuse_") + c.label);
        const std::filesystem::path build = folder / "build";
        std::filesystem::create_directories(build);
        for (const std::string& name : c.names) {
            if (name.back() == '/')
                std::filesystem::create_directories(build / utf8_path(name.substr(0, name.size() - 1)));
            else if (name[0] == '@')
                std::filesystem::create_symlink(folder / "nowhere", build / utf8_path(name.substr(1)));
            else if (name[0] == '^') {
                scratch::write(folder / "private.key", "a secret of the publisher");
                std::filesystem::create_symlink(folder / "private.key", build / utf8_path(name.substr(1)));
            } else
                scratch::write(build / utf8_path(name), "bytes of " + name);
        }
        std::string text;
        for (const std::string& problem : publish_release({build, folder / "site", {}, {}, "1"}))
            text += problem + "\n";
        EXPECT_NE(text.find(c.named), std::string::npos) << c.label << ":\n" << text;
        EXPECT_FALSE(std::filesystem::exists(folder / "site")) << c.label;
    }
}
