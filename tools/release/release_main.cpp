// torvale-release: publishes a game build as a static site, or checks a published manifest.
//
//   torvale-release --build=DIR --site=DIR [--version=TEXT] [--launcher=EXE] [--notes=FILE]
//   torvale-release lint MANIFEST.json
#include "common/files.h"
#include "release/lint.h"
#include "release/release.h"
#include "support/tool_args.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char usage[] =
    "usage: torvale-release --build=DIR --site=DIR [--version=TEXT] [--launcher=EXE] [--notes=FILE]\n"
    "       torvale-release lint MANIFEST.json\n";

int lint_command(const std::string& manifest_path) {
    std::string body;
    {
        const unique_file in(open_file(utf8_path(manifest_path), "rb"));
        if (!in) {
            std::fprintf(stderr, "torvale-release: cannot read %s\n", manifest_path.c_str());
            return 2;
        }
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) body.append(buffer, got);
    }
    const std::vector<std::string> findings = lint_manifest(body);
    for (const std::string& finding : findings) std::printf("%s\n", finding.c_str());
    if (findings.empty()) std::printf("%s: no faults found\n", manifest_path.c_str());
    return findings.empty() ? 0 : 1;
}

int publish_command(const std::vector<std::string>& args) {
    bool has_build = false;
    bool has_site = false;
    release_input input;
    input.build_folder = utf8_path(option_value(args, "--build=", &has_build));
    input.site_folder = utf8_path(option_value(args, "--site=", &has_site));
    input.launcher = utf8_path(option_value(args, "--launcher="));
    input.notes = utf8_path(option_value(args, "--notes="));
    input.version = option_value(args, "--version=");
    if (!has_build || !has_site || input.build_folder.empty() || input.site_folder.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::vector<std::string> problems = publish_release(input);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "torvale-release: %s\n", problem.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "torvale-release: nothing published\n");
        return 1;
    }
    std::printf("published %s\n",
                path_utf8(input.site_folder / "play" / "releases" / "manifest.json").c_str());
    return 0;
}

int refuse(const std::string& fault) {
    std::fprintf(stderr, "torvale-release: %s\n%s", fault.c_str(), usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = tool_arguments(argc, argv);
    if (!args.empty() && args[0] == "lint") {
        if (const std::string fault = option_fault(args, {}); !fault.empty()) return refuse(fault);
        if (args.size() != 2) return refuse("lint takes one manifest");
        return lint_command(args[1]);
    }
    if (const std::string fault =
            option_fault(args, {"--build=", "--site=", "--version=", "--launcher=", "--notes=", "--help"});
        !fault.empty())
        return refuse(fault);
    if (!plain_arguments(args).empty()) return refuse("unexpected argument " + plain_arguments(args)[0]);
    if (args.empty() || has_flag(args, "--help")) {
        std::fputs(usage, args.empty() ? stderr : stdout);
        return 2;
    }
    return publish_command(args);
}
