// Which registered runtime folders are new enough for the page host.

#include "launcher/webview/web_view_runtime.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct folder_case {
    const wchar_t* folder;
    bool usable;
};

TEST(RuntimeFolder, UsableFromTheFirstVersionThatMapsFolders) {
    const folder_case cases[] = {
        {L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.146", true},
        {L"C:\\Runtime\\89.0.774.44", true},
        {L"C:\\Runtime\\89.0.774.45", true},
        {L"C:\\Runtime\\89.0.775.0", true},
        {L"C:\\Runtime\\89.1.0.0", true},
        {L"C:\\Runtime\\90.0.0.0", true},
        {L"C:\\Runtime\\100.0.0.0", true},      // compared as numbers, not as text
        {L"C:\\Runtime\\89.0.774.44\\", true},  // a closing backslash
        {L"C:\\Runtime\\89.0.774.43", false},
        {L"C:\\Runtime\\89.0.773.99", false},
        {L"C:\\Runtime\\88.9.999.999", false},
        {L"C:\\Runtime\\86.0.616.0", false},
        {L"C:\\Runtime\\9.0.774.44", false},
        {L"C:\\Runtime\\131.0.2903", false},        // three parts
        {L"C:\\Runtime\\131.0.2903.146.1", false},  // five parts
        {L"C:\\Runtime\\131.0..146", false},
        {L"C:\\Runtime\\131.0.2903.x", false},
        {L"C:\\Runtime\\-131.0.2903.146", false},
        {L"C:\\131.0.2903.146\\Application", false},  // the version must be the last component
        {L"131.0.2903.146", true},
        {L"", false},
        {L"C:\\Runtime\\99999999999.0.0.0", false},  // does not fit
    };
    for (const auto& c : cases) {
        const std::wstring folder = c.folder;
        EXPECT_EQ(runtime_folder_usable(folder), c.usable) << std::string(folder.begin(), folder.end());
    }
}

}  // namespace
