#!/usr/bin/env python3
"""torvale-sync given two sites, each a Debian nginx of its own on loopback serving a signed
release published by torvale-release, against first sites that fail in the ways a CDN or a network
does. Each case runs side by side: the first site alone (a launcher built with one site) and the
first followed by a good second site. Prints each case's time to the run's end; the goals (ready
within 10 s of a refusing first site, within 30 s of one answering 503 for ever) are read from the
figures, never enforced by the clock.

Scenarios (all when none are named):
  refused    the first site refuses connections
  busy       the first site answers 503 to every request
  crowd      --players players at once, the first site refusing connections
  lagging    a player on release 2; the first site serves release 1, the second release 2
  portal     every address answered with a sign-in web page (200, text/html)
  proxy      through squid asking for a Basic login (http_proxy): the right password, a wrong one,
             none

    site_runs.py --sync-tool T --release-tool T --pack-tool T --keys tests/support/keys
                 [--players 40] [--keep yes] [SCENARIO...]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from end_to_end import Failure, check, parse_arguments  # noqa: E402
from edge_site import Nginx, Tools, free_port, random_bytes, release_of, run_players, whole_files  # noqa: E402
from squid_proxy import Squid  # noqa: E402

SCENARIOS = ("refused", "busy", "crowd", "lagging", "portal", "proxy")
SIGN_IN = "Your network asks you to sign in. Open a web page to sign in, then press Retry."
BEHIND = "The update site is behind your game. You can play; Torvale looks again next time."


def served(site):
    return "server { listen 127.0.0.1:@PORT@; root %s; }" % site


def busy():
    return "server { listen 127.0.0.1:@PORT@; location / { add_header Retry-After 1 always; return 503; } }"


def portal():
    return ("server { listen 127.0.0.1:@PORT@; location / { default_type text/html; "
            "return 200 '<!DOCTYPE html><html><body>Sign in to the Wi-Fi</body></html>'; } }")


class Sites:
    def __init__(self, tools, work):
        self.tools = tools
        self.work = work
        files = {"data-%s.bin" % n: random_bytes(256 * 1024, n) for n in "abc"}
        sheets = [random_bytes(4096, 100 + n) for n in range(8)]
        self.old = tools.build(os.path.join(work, "build-1"), "1", files, sheets)
        files["data-b.bin"] = random_bytes(256 * 1024, "b2")
        self.new = tools.build(os.path.join(work, "build-2"), "2", files, sheets)
        self.releases = {"1": whole_files(self.old), "2": whole_files(self.new)}
        self.servers = []
        self.count = 0

    def site(self, name, versions):
        """A site folder with each of `versions` published in turn, served by an nginx of its own."""
        folder = os.path.join(self.work, name)
        site = os.path.join(folder, "site")
        os.makedirs(site)
        for version in versions:
            self.tools.publish(self.old if version == "1" else self.new, site, version)
        return self.server(folder, "nginx", served(site))

    def server(self, folder, name, http):
        os.makedirs(folder, exist_ok=True)
        server = Nginx(folder, name, http)
        self.servers.append(server)
        return server

    def stop(self):
        for server in self.servers:
            server.stop()

    def game(self):
        self.count += 1
        return os.path.join(self.work, "game-%d" % self.count)

    def command(self, urls, game):
        command = self.tools.sync_command(urls[0], game, timeout=120)
        return command + ["--site=" + url for url in urls[1:]] + ["--verbose"]


def timed(commands, seconds=150):
    started = time.monotonic()
    results = run_players(commands, seconds)
    return results, time.monotonic() - started


def side_by_side(sites, name, first_url, second):
    """The first site alone, then with the second after it: (code, output, seconds) of each."""
    alone, alone_s = timed([sites.command([first_url], sites.game())])
    game = sites.game()
    both, both_s = timed([sites.command([first_url, second.url("play/")], game)])
    print("%-8s first site alone: exit %s after %.1f s; with a second site: exit %s after %.1f s" %
          (name, alone[0][0], alone_s, both[0][0], both_s))
    check(alone[0][0] == 1, "%s: the first site alone ended %s:\n%s" % (name, alone[0][0], alone[0][1][-2000:]))
    check(both[0][0] == 0, "%s: with a second site ended %s:\n%s" % (name, both[0][0], both[0][1][-3000:]))
    check(release_of(game, sites.releases) == "2", "%s: the game holds no whole release 2" % name)
    check("leaving " + first_url in both[0][1], "%s: the log names no switch:\n%s" % (name, both[0][1][-2000:]))
    return both_s


def refused(sites):
    second = sites.site("refused-second", ["2"])
    side_by_side(sites, "refused", "http://127.0.0.1:%d/play/" % free_port(), second)


def busy_scenario(sites):
    second = sites.site("busy-second", ["2"])
    first = sites.server(os.path.join(sites.work, "busy-first"), "nginx", busy())
    side_by_side(sites, "busy", first.url("play/"), second)


def crowd(sites, players):
    second = sites.site("crowd-second", ["2"])
    first_url = "http://127.0.0.1:%d/play/" % free_port()
    games = [sites.game() for _ in range(players)]
    results, seconds = timed([sites.command([first_url, second.url("play/")], g) for g in games])
    ready = sum(1 for code, _ in results if code == 0)
    # The same crowd given only the good site: what the machine itself takes for so many runs.
    plain = [sites.game() for _ in range(players)]
    _, plain_seconds = timed([sites.command([second.url("play/")], g) for g in plain])
    print("crowd    %d players at once, the first site refusing: %d ready, the last after %.1f s "
          "(given only the good site: %.1f s)" % (players, ready, seconds, plain_seconds))
    for game, (code, output) in zip(games, results):
        check(code == 0, "%s ended %s:\n%s" % (game, code, output[-2000:]))
        check(release_of(game, sites.releases) == "2", "%s holds no whole release 2" % game)


def installed_on_2(sites, home=None):
    """A player's game folder holding release 2 and its accepted serial, brought down from `home`
    or a site of its own."""
    game = sites.game()
    home = home or sites.site("home-%d" % sites.count, ["1", "2"])
    results, _ = timed([sites.command([home.url("play/")], game)])
    check(results[0][0] == 0, "the player's release 2 could not be installed:\n" + results[0][1][-2000:])
    return game


def lagging(sites):
    # Published in this order, release 1 on the first site has the lowest serial of all: the
    # serials come from the clock.
    first = sites.site("lagging-first", ["1"])
    second = sites.site("lagging-second", ["1", "2"])
    game = installed_on_2(sites, second)
    fetched_before = len([line for line in second.log() if "/files/" in line["uri"]])
    before = whole_files(game)
    results, seconds = timed([sites.command([first.url("play/"), second.url("play/")], game)])
    fetched = ([line["uri"] for line in first.log() if "/files/" in line["uri"]] +
               [line["uri"] for line in second.log() if "/files/" in line["uri"]][fetched_before:])
    print("lagging  a first site behind the player, a second current: exit %s after %.1f s, %d files fetched" %
          (results[0][0], seconds, len(fetched)))
    check(results[0][0] == 0, "lagging: ended %s:\n%s" % (results[0][0], results[0][1][-2000:]))
    check(not fetched, "lagging: game files fetched: %s" % fetched)
    alone, _ = timed([sites.command([first.url("play/")], game)])
    print("lagging  the lagging site alone: exit %s" % alone[0][0])
    check(alone[0][0] == 1, "lagging alone: ended %s" % alone[0][0])
    check(BEHIND in alone[0][1], "lagging alone: no words for it:\n" + alone[0][1][-2000:])
    check(whole_files(game) == before, "lagging alone: the game folder changed")


def portal_scenario(sites):
    first = sites.server(os.path.join(sites.work, "portal"), "nginx", portal())
    game = installed_on_2(sites)
    before = whole_files(game)
    results, seconds = timed([sites.command([first.url("play/")], game)])
    print("portal   every address a sign-in page: exit %s after %.1f s" % (results[0][0], seconds))
    check(results[0][0] == 1, "portal: ended %s" % results[0][0])
    check(SIGN_IN in results[0][1], "portal: no words for it:\n" + results[0][1][-2000:])
    check(whole_files(game) == before, "portal: the game folder changed")


def through(squid, command):
    """Runs `command` with squid as the environment's proxy: (exit code, output)."""
    environment = {k: v for k, v in os.environ.items() if k.lower() not in ("http_proxy", "https_proxy", "no_proxy")}
    environment["http_proxy"] = squid.url()
    done = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def proxy(sites):
    site = sites.site("proxied", ["1", "2"])
    squid = Squid(os.path.join(sites.work, "squid"), "player", "right")
    try:
        for case, login, code, words in (("right", ["--proxy-user=player:right"], 0, None),
                                         ("wrong", ["--proxy-user=player:wrong"], 1,
                                          "the proxy refused the user name and password (HTTP 407)"),
                                         ("none", [], 1, "the proxy asks for a user name and password (HTTP 407)")):
            game = sites.game()
            seen = len(squid.log())
            ended, output = through(squid, sites.command([site.url("play/")], game) + login)
            answers = squid.log()[seen:]
            refusals = {}
            for status, address in answers:
                if status == 407:
                    refusals[address] = refusals.get(address, 0) + 1
            print("proxy    %-5s password: exit %s, %d requests through squid, at most %d answers of 407 per request" %
                  (case, ended, len(answers), max(refusals.values(), default=0)))
            check(ended == code, "proxy %s: ended %s:\n%s" % (case, ended, output[-2000:]))
            check(max(refusals.values(), default=0) <= 2, "proxy %s: asked again and again: %s" % (case, refusals))
            check(code != 0 or release_of(game, sites.releases) == "2", "proxy right: no whole release 2")
            check(words is None or words in output, "proxy %s: no clear refusal:\n%s" % (case, output[-2000:]))
            check(":right" not in output and ":wrong" not in output, "proxy %s: the password was printed" % case)
            check(any(address.startswith(site.url()) for _, address in answers), "proxy %s: squid was not asked" % case)
    finally:
        squid.stop()


def main():
    args = parse_arguments([("--sync-tool", "torvale-sync"), ("--release-tool", "torvale-release"),
                            ("--pack-tool", "torvale-pack"), ("--keys", "the test keys' folder")],
                           settings={"--players": "40", "--keep": "no"}, scenarios=SCENARIOS)
    tools = Tools(args.sync_tool, args.release_tool, args.pack_tool, args.keys)
    work = tempfile.mkdtemp(prefix="torvale-sites-")
    os.chmod(work, 0o755)
    sites = Sites(tools, work)
    runs = {"refused": refused, "busy": busy_scenario, "lagging": lagging, "portal": portal_scenario,
            "crowd": lambda s: crowd(s, int(args.players)), "proxy": proxy}
    try:
        for scenario in args.scenarios:
            check(scenario in SCENARIOS, "no scenario " + scenario)
            runs[scenario](sites)
        print("sites: %s passed" % " ".join(args.scenarios))
    except Failure as failure:
        print("sites: FAILED: %s" % failure)
        return 1
    finally:
        sites.stop()
        if args.keep == "yes":
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
