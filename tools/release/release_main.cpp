// torvale-release: publishes a game build as a static site, or checks a published manifest.
//
//   torvale-release --build=DIR --site=DIR --version=TEXT [--launcher=EXE] [--notes=FILE]
//                   [--key=PRIVATE.pem --expires=DAYS [--trust=PUBLIC.pem]... [--new-key]] [--unsigned]
//                   [--dry-run] [--patches-from=N]
//   torvale-release rollback --to=SERIAL --site=DIR --key=PRIVATE.pem --expires=DAYS [--trust=PUBLIC.pem]...
//                   [--notes=FILE] [--dry-run]
//   torvale-release refresh --site=DIR --key=PRIVATE.pem --expires=DAYS [--trust=PUBLIC.pem]... [--dry-run]
//   torvale-release prune --site=DIR --keep=N [--dry-run]
//   torvale-release history --site=DIR
//   torvale-release lint MANIFEST.json [--key=PUBLIC.pem]...
#include "common/files.h"
#include "common/json.h"
#include "release/check_upload.h"
#include "release/history.h"
#include "release/lint.h"
#include "release/manifest_signature.h"
#include "release/release.h"
#include "release/site_release.h"
#include "release/terminal_progress.h"
#include "support/key_files.h"
#include "support/tool_args.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns the command line into one call on the release code and its result into printed lines and
// an exit status. main picks the command from the first argument, checks its options against that
// command's list and hands over; a line without a command word is a publication. Each command then
// checks its values, fills an input struct or plain arguments, and lets the called function do the
// work on the site. Status 0 means done, 1 means the work failed or found something, and 2 means
// the arguments, a public key file or lint's manifest could not be used. Publishing shares its
// progress line with the printing helpers through shown_progress, which is set only while
// publish_release runs.
constexpr char usage[] =
    "usage: torvale-release --build=DIR --site=DIR --version=TEXT [--launcher=EXE | --no-launcher]\n"
    "                       [--notes=FILE] [--key=PRIVATE.pem --expires=DAYS [--trust=PUBLIC.pem]...\n"
    "                       [--new-key]] [--unsigned] [--dry-run] [--patches-from=N]\n"
    "       torvale-release rollback --to=SERIAL --site=DIR --key=PRIVATE.pem --expires=DAYS\n"
    "                       [--trust=PUBLIC.pem]... [--notes=FILE] [--dry-run]\n"
    "       torvale-release refresh --site=DIR --key=PRIVATE.pem --expires=DAYS [--trust=PUBLIC.pem]...\n"
    "                       [--dry-run]\n"
    "       torvale-release prune --site=DIR --keep=N [--dry-run]\n"
    "       torvale-release history --site=DIR\n"
    "       torvale-release check-upload --site=DIR --url=URL\n"
    "       torvale-release lint MANIFEST.json [--key=PUBLIC.pem]...\n"
    "  --launcher    publish this launcher; without it the site's launcher entry is kept as it is\n"
    "  --no-launcher take the launcher entry out (players' launchers stop updating themselves)\n"
    "  --expires     days until launchers refuse the manifest, 1 to 366; refresh before then\n"
    "  --unsigned    publish without a key onto a site whose release is signed (launchers with keys\n"
    "                stop updating)\n"
    "  --dry-run     list what would be added, changed and removed, the bytes to upload and what a\n"
    "                player on the current release fetches; write nothing\n"
    "  --new-key     sign with a key the site's launchers do not carry (see the README's rotation)\n"
    "  --patches-from=N  write patches from the files of the site's N newest earlier releases\n"
    "                (default 1; 0: none)\n"
    "  rollback      publish the site's earlier release SERIAL again under a new serial\n"
    "  refresh       sign the current release again under a new serial with a new expiry\n"
    "  prune         remove stored files no manifest among the N newest (and the current) names\n"
    "  history       list the kept releases: serial, version, date, expiry and key\n"
    "  check-upload  prove that every file the site's manifest names answers at URL (the play/\n"
    "                address) before the manifest pair is uploaded\n";

// Appends the file to body without clearing it first, so callers pass an empty string. On false
// the body may already hold the part that was read before the failure.
bool read_file(const std::string& path, std::string& body) {
    // Binary mode keeps the bytes exactly as stored; on Windows, text mode would translate line
    // endings, and digests or signatures over the body would no longer match.
    const unique_file in(open_file(utf8_path(path), "rb"));
    if (!in) return false;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) body.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error, so the loop alone cannot tell a
    // whole file from a cut one; ferror decides.
    return std::ferror(in.get()) == 0;
}

// The expiry, and a warning while there is still time to refresh: a manifest that expires stops
// every player with keys until the next publication.
void print_expiry(const std::string& body) {
    // A body that does not parse, or has no whole number under "expires", prints nothing: this is
    // extra information for the publisher, not a check.
    json_value manifest;
    std::uint64_t expires = 0;
    if (!parse_json(body.data(), body.size(), manifest) ||
        manifest_number(manifest, "expires", expires) != number_state::whole)
        return;
    // Signed on purpose: an expiry in the past gives a negative number of seconds, which unsigned
    // arithmetic would turn into a huge time left.
    const std::int64_t left = static_cast<std::int64_t>(expires) - seconds_now();
    std::printf("expires %s\n", utc_date(expires).c_str());
    // The warning starts under 7 days, 604800 seconds. With 100000 seconds left it says 27 hours,
    // since the division drops the rest; with less than an hour it says 0 hours, and at 0 or below
    // it says expired. The joined string is a temporary that lives until printf returns, so its
    // c_str stays valid for the call.
    if (left < 7 * 86400)
        std::printf("warning: %s: refresh it now (torvale-release refresh), or launchers with keys stop "
                    "updating\n",
                    left <= 0
                        ? "the manifest has expired"
                        : ("the manifest expires in " + std::to_string(left / 3600) + " hours").c_str());
}

// Runs the checks on one manifest and gathers their findings in a single list, so one run shows
// them together. Findings go to stdout and give status 1; input that cannot be read goes to stderr
// and gives status 2, which lets a script tell a faulty manifest from a failed run.
int lint_command(const std::vector<std::string>& args) {
    const std::vector<std::string> plain = plain_arguments(args);  // "lint" and the manifest
    if (plain.size() != 2) {
        std::fprintf(stderr, "torvale-release: lint takes one manifest\n%s", usage);
        return 2;
    }
    const std::string& manifest_path = plain[1];
    std::vector<std::string> problems;
    // Key faults are collected rather than returned at once, so a bad key file and an unreadable
    // manifest are both reported in the same run.
    const std::vector<p256_public_key> keys = read_public_key_files(option_values(args, "--key="), problems);
    std::string body;
    if (!read_file(manifest_path, body)) problems.push_back("cannot read " + manifest_path);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "torvale-release: %s\n", problem.c_str());
    // Stops before linting, because findings drawn from an empty or partly read body, or from an
    // incomplete set of keys, would mislead.
    if (!problems.empty()) return 2;

    std::vector<std::string> findings = lint_manifest(body);
    // The stored files are looked up relative to the manifest's own folder: for
    // SITE/play/releases/manifest.json that is SITE/play/releases, where files, chunks and patches
    // lie.
    const std::filesystem::path releases = utf8_path(manifest_path).parent_path();
    for (std::string& finding : lint_stored_sizes(body, releases)) findings.push_back(std::move(finding));
    for (std::string& finding : lint_stored_digests(body, releases)) findings.push_back(std::move(finding));
    for (std::string& finding : lint_chunk_indexes(body, releases)) findings.push_back(std::move(finding));
    for (std::string& finding : lint_patches(body, releases)) findings.push_back(std::move(finding));
    // The patches lead to the manifest the site serves, not to a history entry.
    if (utf8_path(manifest_path).filename() == "manifest.json")
        for (std::string& finding : lint_manifest_patches(body, releases))
            findings.push_back(std::move(finding));
    // The signature is judged only when a key was given; without one, a clean result says nothing
    // about who signed the manifest.
    if (!option_values(args, "--key=").empty()) {
        // A missing signature file reads as an empty one, which the check names.
        std::string signature;
        // The result is dropped on purpose, as the empty string already stands for a missing
        // signature.
        read_file(manifest_path + ".sig", signature);
        for (std::string& finding : lint_signature(body, signature, keys, seconds_now()))
            findings.push_back(std::move(finding));
    }
    for (const std::string& finding : findings) std::printf("%s\n", finding.c_str());
    // Printed after the findings and not counted among them: a manifest with 5 hours left gets the
    // warning, yet the status is still 0 if the checks found nothing.
    print_expiry(body);
    if (findings.empty()) std::printf("%s: no faults found\n", manifest_path.c_str());
    return findings.empty() ? 0 : 1;
}

// Takes digits only, so a sign, a space or a trailing letter is refused, which stoull alone would
// let through. The limit of 16 characters keeps the largest value at 9999999999999999, well inside
// 64 bits, so stoull cannot throw. Leading zeros count towards the length. On false, number is
// left untouched.
bool whole_number(const std::string& text, std::uint64_t& number) {
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoull(text);
    return true;
}

// Like whole_number, but with the range of an expiry. The value is stored before the range is
// judged: "400" returns false and still leaves 400 in days, so a caller must not use days after a
// false.
bool whole_days(const std::string& text, std::uint64_t& days) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    days = std::stoull(text);
    return days > 0 && days <= most_expiry_days;
}

// The 366 is spelled out here and in the usage text, so both must be changed together with
// most_expiry_days.
constexpr char expiry_usage[] = "--expires takes a whole number of days from 1 to 366";

// The publication's progress line while one is shown: cleared before any other line.
terminal_progress* shown_progress = nullptr;

void warn(const std::string& warning) {
    if (shown_progress) shown_progress->interrupt();
    std::fprintf(stderr, "torvale-release: warning: %s\n", warning.c_str());
}

// For faults in the arguments: the usage text follows the message, and the returned 2 can be
// passed straight on as the exit status.
int refuse(const std::string& fault) {
    std::fprintf(stderr, "torvale-release: %s\n%s", fault.c_str(), usage);
    return 2;
}

// Prints each problem and then the closing line given in nothing, which tells the user what state
// the site is left in. The closing line is left out when there are no problems. Returns 1 or 0,
// ready to be an exit status.
int report(const std::vector<std::string>& problems, const char* nothing) {
    for (const std::string& problem : problems)
        std::fprintf(stderr, "torvale-release: %s\n", problem.c_str());
    if (!problems.empty()) std::fprintf(stderr, "torvale-release: %s\n", nothing);
    return problems.empty() ? 0 : 1;
}

// Flushed after each line, so that output sent to a pipe or a log appears as the work goes on and
// keeps its place among the unbuffered lines on stderr.
void print_line(const std::string& line) {
    if (shown_progress) shown_progress->interrupt();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// rollback and refresh: a release the site published before, signed again under a new serial.
int republish_command(const std::vector<std::string>& args, bool refresh) {
    const char* name = refresh ? "refresh" : "rollback";
    // The command word itself is a plain argument, so exactly one is expected; a second would be a
    // stray word.
    if (plain_arguments(args).size() != 1) return refuse(std::string(name) + " takes options only");
    rollback_input input;
    bool has_to = false;
    bool has_site = false;
    bool has_key = false;
    bool has_expiry = false;
    input.site_folder = utf8_path(option_value(args, "--site=", &has_site));
    input.key = utf8_path(option_value(args, "--key=", &has_key));
    // main does not list --notes= among refresh's options, so this value is meant for rollback.
    input.notes = utf8_path(option_value(args, "--notes="));
    if (!has_site || !has_key || input.site_folder.empty() || input.key.empty())
        return refuse(std::string(name) + " needs --site and --key");
    // option_value sets has_to while the first operand is evaluated, so has_to must be read after
    // it; with the operands swapped it would still be false and a valid serial would be refused.
    // The same order matters for has_expiry below.
    if (!refresh && (!whole_number(option_value(args, "--to=", &has_to), input.to_serial) || !has_to))
        return refuse("rollback needs --to=SERIAL, the serial of an earlier release");
    if (!whole_days(option_value(args, "--expires=", &has_expiry), input.expires_days) || !has_expiry)
        return refuse(expiry_usage);
    std::vector<std::string> key_problems;
    input.trusted = read_public_key_files(option_values(args, "--trust="), key_problems);
    for (const std::string& problem : key_problems)
        std::fprintf(stderr, "torvale-release: %s\n", problem.c_str());
    // One unusable --trust file ends the run with status 2, after each fault has been printed,
    // rather than going on with fewer keys than the publisher named.
    if (!key_problems.empty()) return 2;
    input.warn = warn;
    input.report = print_line;
    input.dry_run = has_flag(args, "--dry-run");
    if (report(refresh ? refresh_release(input) : roll_back(input), "nothing published") != 0) return 1;
    // A dry run ends here, so that it does not claim a publication.
    if (input.dry_run) return 0;
    // Only rollback fills to_serial, so this line would name a meaningless serial after a refresh.
    // The number printed is the old release's serial, not the new one it was published under.
    if (!refresh)
        std::printf("published release %llu again in %s\n", static_cast<unsigned long long>(input.to_serial),
                    path_utf8(input.site_folder / "play" / "releases" / "manifest.json").c_str());
    return 0;
}

// Returns 0 only when check_upload met no problem and listed no missing path, so a script can hold
// back the manifest pair on any other status.
int check_upload_command(const std::vector<std::string>& args) {
    if (plain_arguments(args).size() != 1) return refuse("check-upload takes options only");
    bool has_site = false;
    bool has_url = false;
    const std::filesystem::path site = utf8_path(option_value(args, "--site=", &has_site));
    std::string url = option_value(args, "--url=", &has_url);
    if (!has_site || site.empty() || !has_url) return refuse("check-upload needs --site and --url");
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return refuse("--url must begin with http:// or https://");
    // Makes the address end in a slash so that paths can be joined to it: one ending in /play
    // becomes /play/, and one that has the slash already stays as it is.
    if (!url.ends_with("/")) url += "/";
    const upload_check result = check_upload(site, url);
    // A problem means the check itself could not be completed, so it is handled before the list of
    // missing paths, which would say little in that case.
    if (!result.problem.empty()) {
        std::fprintf(stderr, "torvale-release: %s\n", result.problem.c_str());
        return 1;
    }
    for (const std::string& line : result.missing) std::printf("missing: %s\n", line.c_str());
    // With 3 of 40 paths missing, the three are listed first and the summary reads 3 of 40; the
    // status is then 1.
    if (!result.missing.empty()) {
        std::printf("%zu of %zu paths do not answer at %s: upload them before the manifest pair\n",
                    result.missing.size(), result.checked, url.c_str());
        return 1;
    }
    std::printf("all %zu paths answer at %s with their sizes (%zu proven by a ranged read): upload the "
                "manifest pair now\n",
                result.checked, url.c_str(), result.sampled);
    return 0;
}

int history_command(const std::vector<std::string>& args) {
    if (plain_arguments(args).size() != 1) return refuse("history takes options only");
    bool has_site = false;
    const std::filesystem::path site = utf8_path(option_value(args, "--site=", &has_site));
    if (!has_site || site.empty()) return refuse("history needs --site");
    const std::vector<std::string> lines = history_lines(site);
    // An empty list is a failure with status 1, so a mistyped site folder does not pass for a
    // quiet success.
    if (lines.empty()) {
        std::fprintf(stderr, "torvale-release: %s keeps no releases\n", path_utf8(site).c_str());
        return 1;
    }
    for (const std::string& line : lines) print_line(line);
    return 0;
}

// Passes the count to prune_site with two callbacks, one naming each path and one for warnings.
// They print directly rather than through print_line, as no progress line is shown here.
int prune_command(const std::vector<std::string>& args) {
    if (plain_arguments(args).size() != 1) return refuse("prune takes options only");
    bool has_site = false;
    bool has_keep = false;
    const std::filesystem::path site = utf8_path(option_value(args, "--site=", &has_site));
    std::uint64_t keep = 0;
    if (!has_site || site.empty()) return refuse("prune needs --site");
    // keep starts at 0 and whole_number leaves it there on bad text. The separate test for 0
    // catches "0" and "000", which are valid whole numbers but would ask for no release to be
    // kept.
    if (!whole_number(option_value(args, "--keep=", &has_keep), keep) || !has_keep || keep == 0)
        return refuse("prune needs --keep=N, the number of newest releases to keep (at least 1)");
    const bool dry_run = has_flag(args, "--dry-run");
    const int status =
        report(prune_site(
                   site, static_cast<std::size_t>(keep),
                   [dry_run](const std::filesystem::path& path) {
                       std::printf("%s %s\n", dry_run ? "would remove" : "removed", path_utf8(path).c_str());
                   },
                   [](const std::string& warning) {
                       std::fprintf(stderr, "torvale-release: warning: %s\n", warning.c_str());
                   },
                   dry_run),
               "some files were not removed");
    // Said only when the dry run itself succeeded; otherwise report has already printed its
    // closing line.
    if (dry_run && status == 0) std::printf("nothing removed (dry run)\n");
    return status;
}

// Fills release_input from the options and refuses combinations that contradict each other before
// anything is published. What depends on the build or on the site's current release is left to
// publish_release, whose problems come back as a list.
int publish_command(const std::vector<std::string>& args) {
    bool has_build = false;
    bool has_site = false;
    release_input input;
    input.build_folder = utf8_path(option_value(args, "--build=", &has_build));
    input.site_folder = utf8_path(option_value(args, "--site=", &has_site));
    input.launcher = utf8_path(option_value(args, "--launcher="));
    input.notes = utf8_path(option_value(args, "--notes="));
    input.version = option_value(args, "--version=");
    bool has_key = false;
    bool has_expiry = false;
    input.key = utf8_path(option_value(args, "--key=", &has_key));
    const std::string days = option_value(args, "--expires=", &has_expiry);
    // Without --expires the field keeps its default of 0, a manifest that does not expire; further
    // down that is accepted only for an unsigned publication.
    if (has_expiry && !whole_days(days, input.expires_days)) {
        std::fprintf(stderr, "torvale-release: %s\n", expiry_usage);
        return 2;
    }
    const std::vector<std::string> trust = option_values(args, "--trust=");
    // --expires and --trust are refused without --key, since both matter only to a signed
    // manifest. An empty --key= is refused as well: an empty path in input.key means unsigned, so
    // a script with an unset variable would otherwise publish without a signature.
    if (!has_build || !has_site || input.build_folder.empty() || input.site_folder.empty() ||
        (has_key && input.key.empty()) || (has_expiry && !has_key) || (!trust.empty() && !has_key)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // Kept apart from the test above so that the publisher is told the reason and not just shown
    // the usage text.
    if (has_key && !has_expiry) {
        std::fputs("torvale-release: --key needs --expires: launchers with keys refuse a manifest that never "
                   "expires\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> key_problems;
    input.trusted = read_public_key_files(trust, key_problems);
    for (const std::string& problem : key_problems)
        std::fprintf(stderr, "torvale-release: %s\n", problem.c_str());
    if (!key_problems.empty()) return 2;
    input.warn = warn;
    input.unsigned_on_purpose = has_flag(args, "--unsigned");
    input.new_key = has_flag(args, "--new-key");
    input.dry_run = has_flag(args, "--dry-run");
    input.no_launcher = has_flag(args, "--no-launcher");
    // Checked here because the two fields ask for opposite things: one puts a launcher entry into
    // the manifest and the other takes it out.
    if (input.no_launcher && !input.launcher.empty())
        return refuse("--launcher and --no-launcher contradict each other");
    bool has_patches = false;
    const std::string patches = option_value(args, "--patches-from=", &has_patches);
    std::uint64_t patches_from = 1;
    // The value is looked at only when the option was given; otherwise the 1 set above stands. "0"
    // passes and turns patches off, "1000" is the largest accepted, and "1001" or "two" is
    // refused.
    if (has_patches && (!whole_number(patches, patches_from) || patches_from > 1000))
        return refuse("--patches-from takes a whole number of releases, 0 for no patches");
    input.patches_from = static_cast<std::size_t>(patches_from);
    input.report = print_line;
    if (input.unsigned_on_purpose && has_key) return refuse("--unsigned and --key contradict each other");
    if (input.new_key && !has_key) return refuse("--new-key needs --key");
    // Created only after the argument checks, so their early returns cannot leave shown_progress
    // pointing at a dead object. The two callbacks hold it by reference, which is sound because
    // they are meant for the duration of publish_release.
    terminal_progress progress;
    shown_progress = &progress;
    input.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress.show(done, total); };
    input.patch_progress = [&progress](std::size_t begun, std::size_t total, const std::string& name,
                                       std::uint64_t size) {
        progress.show_patches(begun, total, name, size);
    };
    const std::vector<std::string> problems = publish_release(input);
    // The progress line is ended before report prints, so that problems start on a line of their
    // own, and the pointer is cleared before progress goes out of scope.
    progress.finish();
    shown_progress = nullptr;
    if (report(problems, "nothing published; the site serves what it served") != 0) return 1;
    // publish_release has already described the changes through print_line; a dry run must not add
    // that something was published.
    if (input.dry_run) return 0;
    std::printf("published %s\n",
                path_utf8(input.site_folder / "play" / "releases" / "manifest.json").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = tool_arguments(argc, argv);
    // lint is matched before --help, so --help given with lint goes to lint's own option check
    // instead of printing the usage here. The key option stands in both lists because lint accepts
    // it more than once; the signing commands repeat only --trust=.
    if (!args.empty() && args[0] == "lint") {
        if (const std::string fault = option_fault(args, {"--key="}, {"--key="}); !fault.empty())
            return refuse(fault);
        return lint_command(args);
    }
    // Help that was asked for goes to stdout with status 0, while the same text after a mistake
    // goes to stderr with status 2.
    if (has_flag(args, "--help")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A command word counts only as the first argument. Each command has its own option list, so
    // an option that belongs to another command, such as --keep= here, is refused instead of being
    // ignored.
    if (!args.empty() && args[0] == "rollback") {
        if (const std::string fault = option_fault(
                args, {"--to=", "--site=", "--key=", "--expires=", "--trust=", "--notes=", "--dry-run"},
                {"--trust="});
            !fault.empty())
            return refuse(fault);
        return republish_command(args, false);
    }
    if (!args.empty() && args[0] == "refresh") {
        if (const std::string fault = option_fault(
                args, {"--site=", "--key=", "--expires=", "--trust=", "--dry-run"}, {"--trust="});
            !fault.empty())
            return refuse(fault);
        return republish_command(args, true);
    }
    if (!args.empty() && args[0] == "prune") {
        if (const std::string fault = option_fault(args, {"--site=", "--keep=", "--dry-run"}); !fault.empty())
            return refuse(fault);
        return prune_command(args);
    }
    if (!args.empty() && args[0] == "check-upload") {
        if (const std::string fault = option_fault(args, {"--site=", "--url="}); !fault.empty())
            return refuse(fault);
        return check_upload_command(args);
    }
    if (!args.empty() && args[0] == "history") {
        if (const std::string fault = option_fault(args, {"--site="}); !fault.empty()) return refuse(fault);
        return history_command(args);
    }
    // Reached when the first argument is none of the command words, so these are the options of a
    // publication.
    if (const std::string fault = option_fault(args,
                                               {"--build=", "--site=", "--version=", "--launcher=",
                                                "--notes=", "--key=", "--expires=", "--trust=", "--unsigned",
                                                "--no-launcher", "--new-key", "--dry-run", "--patches-from="},
                                               {"--trust="});
        !fault.empty())
        return refuse(fault);
    // Catches a mistyped command such as "prun", or a command word placed after an option, which
    // would otherwise be taken for a publication.
    if (!plain_arguments(args).empty()) return refuse("unexpected argument " + plain_arguments(args)[0]);
    if (args.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    return publish_command(args);
}
