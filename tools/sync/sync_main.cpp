// torvale-sync --site=URL... --game=DIR [--self-update=LAUNCHER] [--key=PUBLIC.pem]... [--serial-floor=N]
// [--strict] [--verify] [--timeout=SECONDS] [--verbose] [--proxy-user=USER:PASSWORD]
//
// One headless update run of the launcher's own update code: prints every page message the run
// posts as one UTF-8 line and exits 0 when the run ends "ready". Publishers use it to check a
// published release; tests and benchmarks use it to drive the updater. While another run (a
// launcher or another torvale-sync) holds the game folder it refuses at once, with exit code 4,
// rather than wait: a launcher's run may last as long as the player's download. With --key the
// manifest is taken only when signed by one of the keys, as by a launcher built with them. With
// --verbose the launcher's log lines of the run go to standard error. Given several --site=, it asks
// them in order as a launcher built with several sites does. A proxy comes from the usual environment
// variables (http_proxy, https_proxy, no_proxy); one that asks for a login is given --proxy-user's. A
// plain run reads only the game files the folder's record of proven files cannot vouch for; --verify
// reads and proves every one, as the launcher's repair does, and fetches what differs. At the end it
// says on standard error how many bytes the run fetched and how long it took, the road each game file
// came by (patch, chunks, whole) with its bytes, and the bytes received for the game's files against
// the size of the files it replaced.
#include "common/log.h"
#include "common/proxy_login.h"
#include "common/text.h"
#include "launcher/updater/update_worker.h"
#include "strict_checks.h"
#include "support/key_files.h"
#include "support/tool_args.h"
#include "watchdog.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char usage[] =
    "usage: torvale-sync --site=URL... --game=DIR [--self-update=LAUNCHER] [--key=PUBLIC.pem]... "
    "[--serial-floor=N]\n"
    "                    [--strict] [--verify] [--timeout=SECONDS] [--verbose] [--proxy-user=USER:PASSWORD]\n"
    "  URL is the site's base address (the folder holding releases/ and api/); several --site=\n"
    "  are asked in order, the next once the one before fails the run; --strict checks each\n"
    "  --key: take the manifest only when signed by this key (repeatable)\n"
    "  --serial-floor: with --key, take no manifest below this serial, as a launcher built with\n"
    "  TORVALE_SERIAL_FLOOR=N does even where DIR holds no record\n"
    "  --strict: also fail when the patch notes do not answer as the page reads them, when the\n"
    "  site serves a status the page cannot read, or when the release lists no torvale3d.exe\n"
    "  --verify: read and prove every game file, whatever the record of proven files says\n"
    "  --timeout: end the whole run after SECONDS, with exit 5\n"
    "  --verbose writes the launcher's log lines of the run to standard error\n"
    "  --proxy-user: the login for a proxy that asks for one (the proxy itself comes from\n"
    "  http_proxy, https_proxy and no_proxy)\n"
    "  exit 0 ready, 1 not ready, 2 usage, 3 a new launcher waits, 4 DIR is being updated\n"
    "  by another run (nothing done), 5 the run took longer than --timeout\n";

enum exit_code : int {
    ready = 0,
    not_ready = 1,
    bad_usage = 2,
    new_launcher = 3,
    folder_busy = 4,
    timed_out = 5
};

bool whole_number(const std::string& text, std::uint64_t& number) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
           std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc();
}

// Blanks the password in the process's own copy of its arguments, which other users of the
// machine can read (ps), as soon as it has been read.
void hide_proxy_password(int argc, char** argv) {
    constexpr std::string_view option = "--proxy-user=";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).substr(0, option.size()) != option) continue;
        char* const colon = std::strchr(argv[i] + option.size(), ':');
        if (colon != nullptr) std::memset(colon + 1, '*', std::strlen(colon + 1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = tool_arguments(argc, argv);
    if (has_flag(args, "--help")) {
        std::fputs(usage, stdout);
        return ready;
    }
    std::string fault =
        option_fault(args,
                     {"--site=", "--game=", "--self-update=", "--key=", "--serial-floor=", "--strict",
                      "--verify", "--timeout=", "--verbose", "--proxy-user="},
                     {"--key=", "--site="});
    if (fault.empty() && !plain_arguments(args).empty())
        fault = "unexpected argument " + plain_arguments(args)[0];
    if (!fault.empty()) {
        std::fprintf(stderr, "torvale-sync: %s\n%s", fault.c_str(), usage);
        return bad_usage;
    }
    bool has_game = false;
    bool has_launcher = false;
    std::vector<std::string> sites = option_values(args, "--site=");
    const std::string game = option_value(args, "--game=", &has_game);
    const std::string launcher = option_value(args, "--self-update=", &has_launcher);
    bool has_floor = false;
    const std::string floor_text = option_value(args, "--serial-floor=", &has_floor);
    std::uint64_t serial_floor = 0;
    const bool floor_ok = !has_floor || whole_number(floor_text, serial_floor);
    bool has_timeout = false;
    const std::string timeout_text = option_value(args, "--timeout=", &has_timeout);
    std::uint64_t timeout = 0;
    const bool timeout_ok =
        !has_timeout || (whole_number(timeout_text, timeout) && timeout > 0 && timeout <= 604800);
    const bool sites_given =
        !sites.empty() &&
        std::none_of(sites.begin(), sites.end(), [](const std::string& site) { return site.empty(); });
    if (!sites_given || !has_game || game.empty() || (has_launcher && launcher.empty()) || !floor_ok ||
        !timeout_ok) {
        std::fputs(usage, stderr);
        return bad_usage;
    }
    for (std::string& site : sites) {
        if (!site.starts_with("http://") && !site.starts_with("https://")) {
            std::fprintf(stderr,
                         "torvale-sync: --site=%s has no scheme: give the address with http:// or https://\n",
                         site.c_str());
            return bad_usage;
        }
        if (site.back() != '/') site += '/';
    }
    const std::vector<std::string> key_paths = option_values(args, "--key=");
    std::vector<std::string> problems;
    const std::vector<p256_public_key> keys = read_public_key_files(key_paths, problems);
    for (const std::string& problem : problems) std::fprintf(stderr, "torvale-sync: %s\n", problem.c_str());
    if (!problems.empty()) return bad_usage;
    bool has_proxy_user = false;
    const std::string proxy_user = option_value(args, "--proxy-user=", &has_proxy_user);
    hide_proxy_password(argc, argv);
    if (has_proxy_user && !set_proxy_login(proxy_user)) {
        std::fputs("torvale-sync: --proxy-user= takes USER:PASSWORD\n", stderr);
        return bad_usage;
    }
    if (has_flag(args, "--verbose")) {
        set_log_sink([](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
        });
    }

    if (has_timeout) start_watchdog(timeout, timed_out);
    const auto started = std::chrono::steady_clock::now();

    update_context context;
    context.site_base_url = sites.front();
    context.next_sites.assign(sites.begin() + 1, sites.end());
    context.game_folder = std::filesystem::absolute(utf8_path(game));
    context.self_update = has_launcher;
    if (has_launcher) context.launcher_path = std::filesystem::absolute(utf8_path(launcher));
    if (!key_paths.empty()) context.keys = keys;
    context.serial_floor = serial_floor;
    if (has_flag(args, "--verify")) context.depth = check_depth::every_byte;
    // A publisher's tool: nobody to ask, and whoever runs it means the fetches.
    context.metered_allowed = true;
    // The --timeout watchdog bounds the waits as it bounds the rest of the run.
    context.wait = [](std::uint32_t wait_ms, const std::string& words) {
        std::fprintf(stderr, "torvale-sync: %s\n", words.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    };
    context.post = [](std::u16string message) {
        // Line ends only ever stand between JSON tokens (the notes body is passed on as it came),
        // where a blank means the same: one message stays one line.
        std::string line = wide_to_utf8(message);
        std::replace_if(
            line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };

    const update_result result = update_worker(context);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What arrived, not what was planned: a run that failed received less than its bar's total.
    std::fprintf(stderr, "torvale-sync: fetched %llu bytes in %.1f s\n",
                 static_cast<unsigned long long>(result.files_fetched_bytes), seconds);
    for (const fetched_file& file : result.fetched)
        std::fprintf(stderr, "torvale-sync: %s: %s, %llu bytes received\n", file.name.c_str(),
                     file.road.c_str(), static_cast<unsigned long long>(file.bytes));
    if (result.files_replaced_bytes > 0)
        std::fprintf(stderr,
                     "torvale-sync: the game's files: %llu bytes received for %llu bytes of files replaced\n",
                     static_cast<unsigned long long>(result.files_fetched_bytes),
                     static_cast<unsigned long long>(result.files_replaced_bytes));
    switch (result.end) {
    case update_end::ready:
        if (has_flag(args, "--strict")) {
            // Every site listed must serve the release as the page reads it, not only the one the
            // run ended at: players meet each of them.
            bool faulty = false;
            for (const std::string& listed : sites)
                for (const std::string& problem : strict_problems(listed)) {
                    faulty = true;
                    if (sites.size() > 1)
                        std::fprintf(stderr, "torvale-sync: strict: %s: %s\n", listed.c_str(),
                                     problem.c_str());
                    else
                        std::fprintf(stderr, "torvale-sync: strict: %s\n", problem.c_str());
                }
            if (faulty) return not_ready;
        }
        return ready;
    case update_end::folder_busy:
        std::fprintf(
            stderr,
            "torvale-sync: %s is being updated by another run; nothing done, try again when it ends\n",
            game.c_str());
        return folder_busy;
    case update_end::new_launcher:
        std::fprintf(stderr, "torvale-sync: a new launcher waits at %s.new\n", launcher.c_str());
        return new_launcher;
    case update_end::manifest_refused:
        // The failure reads "refused: " and the rule's sentence.
        std::fprintf(stderr, "torvale-sync: manifest %s\n", result.failure.c_str());
        return not_ready;
    case update_end::no_space:
    case update_end::files_in_use:
        // The failure is the sentence the page shows: how much to free, or which file is held.
        std::fprintf(stderr, "torvale-sync: %s\n", result.failure.c_str());
        return not_ready;
    case update_end::no_manifest:
    case update_end::files_failed:
    case update_end::waiting:
        // Why, without --verbose: a publisher's CI log must say what to mend.
        std::fprintf(stderr, "torvale-sync: not ready: %s\n",
                     result.failure.empty() ? "the run did not end ready" : result.failure.c_str());
        break;
    }
    return not_ready;
}
