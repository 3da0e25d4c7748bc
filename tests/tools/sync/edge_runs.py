#!/usr/bin/env python3
"""torvale-sync through a real caching edge: Debian's nginx caching (proxy_cache, slices for
ranges) in front of an origin nginx that sends the cache lifetimes tools/release/README.md
recommends. Signed releases, published with torvale-release while the servers run.

Scenarios (all when none are named):
  mid_update     a release published (and the pair purged at the edge) while players are updating
  stale_pair     the edge holds an old manifest with a new signature, or an old signature with a
                 new manifest
  ranges         the pictures pack patched with ranged requests through the edge's slices
  publisher_workflow a dry run, two releases, a rollback to the first and a prune, served by nginx: a
                 player that took release 2 takes the rolled-back release 1
  release_day    --players players at once through the edge, the origin answering 503 with
                 Retry-After: 1 to --busy-share per cent of its requests and the edge to half that
                 share of its own; prints the figures (never run unless named)

Every player must end with a whole release (the old or the new), with at most one retry.

    edge_runs.py --sync-tool T --release-tool T --pack-tool T --keys tests/support/keys
                 [--players 100] [--busy-share 15] [--keep yes] [SCENARIO...]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from end_to_end import Failure, check, parse_arguments, wait_until  # noqa: E402
from edge_site import (SLICE, Nginx, Tools, edge_http, fetch, manifest_of, origin_http, purge,  # noqa: E402
                       random_bytes, release_of, run_players)

SCENARIOS = ("mid_update", "stale_pair", "ranges", "publisher_workflow", "check_upload", "release_day")
PAIR = ("/play/releases/manifest.json", "/play/releases/manifest.json.sig")
FILE_SIZE = 48 * 1024
SHEET_SIZE = 6 * 1024
SHEETS = 40
# A release-day player's bound on its whole run.
PLAYER_SECONDS = 150


class EdgeSetup:
    """Two small releases built once, and a fresh origin and edge for each scenario."""

    def __init__(self, tools, work):
        self.tools = tools
        self.work = work
        files = {"data-%s.bin" % n: random_bytes(FILE_SIZE, n) for n in "abcdef"}
        sheets = [random_bytes(SHEET_SIZE, 100 + n) for n in range(SHEETS)]
        self.old = tools.build(os.path.join(work, "build-1"), "1", files, sheets)
        files.update({"data-b.bin": random_bytes(FILE_SIZE, "b2"), "data-e.bin": random_bytes(FILE_SIZE, "e2"),
                      "data-g.bin": random_bytes(FILE_SIZE, "g")})
        for n in (3, 4, 17, 30):
            sheets[n] = random_bytes(SHEET_SIZE, 200 + n)
        self.new = tools.build(os.path.join(work, "build-2"), "2", files, sheets)
        self.count = 0

    def servers(self, name, edge_busy_share=0, **origin):
        """A site folder of its own, served by an origin and an edge; stopped by stop()."""
        folder = os.path.join(self.work, name)
        self.site = os.path.join(folder, "site")
        os.makedirs(self.site)
        self.origin = Nginx(folder, "origin", origin_http(self.site, **origin))
        try:
            self.edge = Nginx(folder, "edge", edge_http(self.origin.port, edge_busy_share), workers=2)
        except Failure:
            self.origin.stop()
            raise
        self.releases = {}

    def stop(self):
        self.edge.stop()
        self.origin.stop()

    def publish(self, version):
        self.releases[version] = self.tools.publish(self.old if version == "1" else self.new, self.site, version)

    def game(self):
        self.count += 1
        return os.path.join(self.work, "game-%d" % self.count)

    def command(self, game, player=None, timeout=60):
        prefix = "p%d/" % player if player is not None else ""
        return self.tools.sync_command(self.edge.url(prefix + "play/"), game, timeout)

    def whole(self, game, ended, output):
        check(ended == 0, "%s: torvale-sync ended %s:\n%s" % (game, ended, output[-3000:]))
        release = release_of(game, self.releases)
        check(release is not None, "%s holds no whole release" % game)
        return release

    def settle(self, games, results):
        """Each player's release after its run and at most one retry; the retried players' names."""
        ended, retried = {}, []
        again = [g for g, (code, _) in zip(games, results) if code != 0]
        retries = dict(zip(again, run_players([self.command(g) for g in again], 90)))
        for game, (code, output) in zip(games, results):
            if code != 0:
                retried.append(os.path.basename(game))
                code, second = retries[game]
                output += "\n--- retry ---\n" + second
            ended[game] = self.whole(game, code, output)
        return ended, retried


def mid_update(edge_setup):
    """Players updating when the new release lands (its files first, the pair last, then purged at
    the edge, as the README orders) end with the old release or the new, whole; those starting
    after it with the new; the next run brings everyone to the new one."""
    edge_setup.servers("mid_update", files_rate="256k")
    try:
        edge_setup.publish("1")
        early = [edge_setup.game() for _ in range(4)]
        started = [subprocess.Popen(edge_setup.command(g), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                   for g in early]
        wait_until("the first files to be fetched",
                   lambda: any("/releases/files/" in r["uri"] for r in edge_setup.origin.log()), 30)
        edge_setup.publish("2")
        purge(edge_setup.edge, *PAIR)
        late = [edge_setup.game() for _ in range(3)]
        late_results = run_players([edge_setup.command(g) for g in late], 90)
        early_results = []
        for player in started:
            output, _ = player.communicate(timeout=90)
            early_results.append((player.returncode, output))
        ended, retried = edge_setup.settle(early + late, early_results + late_results)
        print("mid_update: early players ended %s, late %s; retried: %s" % (
            [ended[g] for g in early], [ended[g] for g in late], retried or "none"))
        check("1" in [ended[g] for g in early], "no early player was mid-update on the old release")
        check(all(ended[g] == "2" for g in late), "a player starting after the purge did not take the new release")
        next_runs = run_players([edge_setup.command(g) for g in early], 90)
        for game, (code, output) in zip(early, next_runs):
            check(edge_setup.whole(game, code, output) == "2", game + " did not take the new release on its next run")
    finally:
        edge_setup.stop()


def stale_pair(edge_setup):
    """The edge keeps the manifest and its signature as separate entries, fetched at separate
    times: one of them may be a release behind the other for as long as its lifetime."""
    for stale in PAIR:
        name = "stale_" + os.path.basename(stale).replace(".", "_")
        edge_setup.servers(name)
        try:
            edge_setup.publish("1")
            fetch(edge_setup.edge.url(stale[1:]))  # the edge now holds the old one alone
            edge_setup.publish("2")
            game = edge_setup.game()
            ended, retried = edge_setup.settle([game], run_players([edge_setup.command(game)], 60))
            kinds = [r["cache"] for r in edge_setup.edge.log() if r["uri"] in PAIR]
            print("%s: stale %s at the edge (%s); the player ended with release %s; retried: %s" % (
                name, os.path.basename(stale), " ".join(kinds), ended[game], retried or "none"))
            check("HIT" in kinds, "the edge did not serve the stale entry from its cache")
        finally:
            edge_setup.stop()


def ranges(edge_setup):
    """The pack is patched sheet by sheet through the edge: the edge answers the player's ranges
    (206) from slices it fetched once; a second player costs the origin nothing."""
    edge_setup.servers("ranges")
    try:
        edge_setup.publish("1")
        games = [edge_setup.game(), edge_setup.game()]
        for player, game in enumerate(games):
            check(edge_setup.whole(game, *run_players([edge_setup.command(game, player)], 60)[0]) == "1", "no old release")
        edge_setup.publish("2")
        purge(edge_setup.edge, *PAIR)
        pack = "/releases/" + manifest_of(edge_setup.site)["windows"]["pictures"]["path"]
        pack_size = os.path.getsize(os.path.join(edge_setup.new, "pictures.tpak"))
        for player, game in enumerate(games):
            origin_before = len(edge_setup.origin.log())
            check(edge_setup.whole(game, *run_players([edge_setup.command(game, player)], 60)[0]) == "2", "no new release")
            asked = [r for r in edge_setup.edge.log() if r["uri"].startswith("/p%d/" % player) and r["uri"].endswith(pack)]
            check(asked and all(r["status"] == 206 and r["range"] for r in asked),
                  "player %d's pack requests were not all answered as ranges: %s" % (player, asked))
            check(sum(r["bytes"] for r in asked) < pack_size / 2,
                  "player %d fetched more than half the pack: %s" % (player, asked))
            at_origin = [r for r in edge_setup.origin.log()[origin_before:] if r["uri"].endswith(pack)]
            check(all(r["status"] == 206 and int(r["range"][6:].split("-")[0]) % SLICE == 0 for r in at_origin),
                  "the edge asked the origin for other than whole slices: %s" % at_origin)
            if player == 1:
                check(not at_origin, "the second player's ranges were not served from the edge's slices")
            print("ranges: player %d: %d ranged requests, %d bytes of a %d-byte pack; %d slice fetches at the origin"
                  % (player, len(asked), sum(r["bytes"] for r in asked), pack_size, len(at_origin)))
    finally:
        edge_setup.stop()


def release_tool(edge_setup, *arguments):
    done = subprocess.run([edge_setup.tools.release, *arguments], capture_output=True, text=True)
    check(done.returncode == 0, "torvale-release %s failed: %s%s" % (arguments[0], done.stdout, done.stderr))
    return done.stdout


def tree(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, files in os.walk(folder) for f in files)


def publisher_workflow(edge_setup):
    """The publisher's workflow as the README walks it, served by nginx through the edge: a dry run
    writes nothing, release 2 follows release 1, a rollback to 1 republishes it under a higher
    serial (the pair purged at the edge, as the upload advice says), a player that took 2 takes 1
    again, and a prune keeps what the current release names."""
    edge_setup.servers("publisher_workflow")
    try:
        edge_setup.publish("1")
        first_serial = manifest_of(edge_setup.site)["serial"]
        before = tree(edge_setup.site)
        listing = release_tool(edge_setup, "--build=" + edge_setup.new, "--site=" + edge_setup.site, "--version=2", "--dry-run",
                               "--key=" + edge_setup.tools.private_key, "--expires=30", "--new-key")
        check(tree(edge_setup.site) == before, "the dry run wrote into the site")
        check("data-g.bin" in listing, "the dry run does not list the added file:\n" + listing)
        edge_setup.publish("2")
        purge(edge_setup.edge, *PAIR)
        game = edge_setup.game()
        ended, _ = edge_setup.settle([game], run_players([edge_setup.command(game)], 60))
        check(ended[game] == "2", "the player did not take release 2")

        release_tool(edge_setup, "rollback", "--to=%d" % first_serial, "--site=" + edge_setup.site,
                     "--key=" + edge_setup.tools.private_key, "--expires=30")
        check(manifest_of(edge_setup.site)["serial"] > first_serial, "the rollback did not publish a higher serial")
        purge(edge_setup.edge, *PAIR)
        ended, _ = edge_setup.settle([game], run_players([edge_setup.command(game)], 60))
        check(ended[game] == "1", "the player that took release 2 did not take the rolled-back release 1")

        pruned = release_tool(edge_setup, "prune", "--site=" + edge_setup.site, "--keep=1")
        again, _ = edge_setup.settle([game], run_players([edge_setup.command(game)], 60))
        check(again[game] == "1", "after the prune the player no longer holds release 1 whole")
        fresh = edge_setup.game()
        ended, _ = edge_setup.settle([fresh], run_players([edge_setup.command(fresh)], 60))
        check(ended[fresh] == "1", "a new player cannot install the rolled-back release after the prune")
        print("publisher_workflow: 2 then 1 again (serial %d to %d); the prune removed %d paths" % (
            first_serial, manifest_of(edge_setup.site)["serial"], len([l for l in pruned.splitlines() if l.strip()])))
    finally:
        edge_setup.stop()


def check_upload(edge_setup):
    """Before the pair is uploaded, check-upload proves at the origin's address that every path the
    publisher's site folder names answers with its size: it names a stored file that is not there
    (by its game file and path) and one cut short, and passes once everything is there."""
    edge_setup.servers("check_upload")
    try:
        edge_setup.publish("1")
        local = edge_setup.site + "-publisher"
        shutil.copytree(edge_setup.site, local)
        command = [edge_setup.tools.release, "check-upload", "--site=" + local, "--url=" + edge_setup.origin.url("play/")]
        done = subprocess.run(command, capture_output=True, text=True)
        check(done.returncode == 0 and "upload the manifest pair now" in done.stdout,
              "check-upload fails a whole upload:\n" + done.stdout + done.stderr)
        stored = {f["name"]: f["path"] for f in manifest_of(edge_setup.site)["windows"]["files"]}
        served = os.path.join(edge_setup.site, "play", "releases")
        os.remove(os.path.join(served, stored["data-b.bin"]))
        with open(os.path.join(served, stored["data-c.bin"]), "r+b") as f:
            f.truncate(FILE_SIZE // 2)
        done = subprocess.run(command, capture_output=True, text=True)
        check(done.returncode == 1, "check-upload passed an upload with files missing:\n" + done.stdout)
        for name in ("data-b.bin", "data-c.bin"):
            check("%s (releases/%s)" % (name, stored[name]) in done.stdout,
                  "check-upload does not name %s:\n%s" % (name, done.stdout))
        check(done.stdout.count("missing:") == 2, "check-upload names more than is missing:\n" + done.stdout)
        print("check_upload: " + done.stdout.strip().splitlines()[-1])
    finally:
        edge_setup.stop()


def release_day(edge_setup, players, busy_share):
    """Many players on the old release update at once through the edge while the origin turns a
    share of requests away with 503 and Retry-After, and the edge (which shields the origin from
    all but a few requests) half that share of its own."""
    edge_setup.servers("release_day", busy_share=busy_share, edge_busy_share=busy_share // 2)
    try:
        begun = time.monotonic()
        edge_setup.publish("1")
        first = edge_setup.game()
        for _ in range(20):  # the old release installed once, whatever the busy origin says
            if run_players([edge_setup.command(first)], 60)[0][0] == 0:
                break
        check(release_of(first, edge_setup.releases) == "1", "the old release could not be installed")
        games = []
        for player in range(players):
            games.append(edge_setup.game())
            shutil.copytree(first, games[-1])
        edge_setup.publish("2")
        purge(edge_setup.edge, *PAIR)
        print("release_day: %d players on the old release after %.1f s" % (players, time.monotonic() - begun))
        origin_before, edge_before = len(edge_setup.origin.log()), len(edge_setup.edge.log())
        started = time.monotonic()
        # Bounded by the players' own timeout; a machine shared with builds slows a crowd a lot.
        results = run_players([edge_setup.command(g, n, PLAYER_SECONDS) for n, g in enumerate(games)],
                              PLAYER_SECONDS + 30)
        seconds = time.monotonic() - started
        origin = edge_setup.origin.log()[origin_before:]
        edge = edge_setup.edge.log()[edge_before:]
        figures = release_day_figures(edge_setup, games, results, origin, edge, seconds)
        print(figures["text"])
        unready = [(g, code, output) for g, (code, output) in zip(games, results) if code != 0]
        check(not unready, "%d of %d players did not end ready (exit codes %s); the first:\n%s" % (
            len(unready), players, sorted(set(str(code) for _, code, _ in unready)),
            unready[0][2][-3000:] if unready else ""))
        for game in games:
            check(release_of(game, edge_setup.releases) == "2", game + " does not hold the new release whole")
        check(figures["edge 503"] > 0 or not busy_share, "no player met a busy answer")
        counts = figures["requests per player"]
        check(max(counts) <= 3 * statistics.median(counts),
              "a player asked far more often than most (%d against a median of %d): a loop?" % (
                  max(counts), statistics.median(counts)))
        check(figures["origin file bytes"] <= 2 * figures["release bytes"],
              "the origin served %d bytes of files for a release of %d" % (figures["origin file bytes"],
                                                                            figures["release bytes"]))
    finally:
        edge_setup.stop()


def release_day_figures(edge_setup, games, results, origin, edge, seconds):
    new = manifest_of(edge_setup.site)["windows"]
    old_digests = set(edge_setup.releases["1"].values())
    release_bytes = sum(f["size"] for f in new["files"] if f["sha256"] not in old_digests)
    release_bytes += os.path.getsize(os.path.join(edge_setup.new, "pictures.tpak"))
    per_player = [sum(1 for r in edge if r["uri"].startswith("/p%d/" % n)) for n in range(len(games))]
    file_bytes = [sum(r["bytes"] for r in edge if r["uri"].startswith("/p%d/play/releases/files/" % n)
                      and r["status"] in (200, 206)) for n in range(len(games))]
    busy_per_player = [sum(1 for r in edge if r["uri"].startswith("/p%d/" % n) and r["status"] == 503)
                       for n in range(len(games))]
    # How long after a 503 the same request came again (from the end of one to the end of the other):
    # told Retry-After: 1, the players come back spread over the random share, not in one instant.
    returns = []
    for n in range(len(games)):
        mine = sorted((r for r in edge if r["uri"].startswith("/p%d/" % n)), key=lambda r: r["at"])
        for i, busy in enumerate(mine):
            if busy["status"] != 503:
                continue
            again = [r for r in mine[i + 1:] if r["uri"] == busy["uri"] and r["range"] == busy["range"]]
            if again:
                returns.append(again[0]["at"] - busy["at"])
    returns = returns or [0.0]
    ok = lambda r: r["status"] in (200, 206)  # noqa: E731
    origin_files = sum(r["bytes"] for r in origin if ok(r) and "/releases/files/" in r["uri"])
    figures = {
        "players": len(games),
        "ready": sum(1 for code, _ in results if code == 0),
        "seconds to all ended": round(seconds, 1),
        "origin requests": len(origin),
        "origin 503": sum(1 for r in origin if r["status"] == 503),
        "origin bytes": sum(r["bytes"] for r in origin if ok(r)),
        "origin file bytes": origin_files,
        "release bytes": release_bytes,
        "edge requests": len(edge),
        "edge 503": sum(1 for r in edge if r["status"] == 503),
        "edge bytes": sum(r["bytes"] for r in edge if ok(r)),
        "requests per player": per_player,
    }
    figures["text"] = "\n".join([
        "release_day: %d players, %d ready, all ended after %.1f s" % (
            figures["players"], figures["ready"], seconds),
        "  origin: %d requests (%d answered 503), %d bytes, of which files %d (the new release's files and"
        " whole pack: %d bytes)" % (figures["origin requests"], figures["origin 503"], figures["origin bytes"],
                                    origin_files, release_bytes),
        "  edge:   %d requests (%d answered 503), %d bytes" % (figures["edge requests"], figures["edge 503"],
                                                               figures["edge bytes"]),
        "  files' bytes per player: min %d, median %d, max %d; the edge's slowest answer %.2f s" % (
            min(file_bytes), statistics.median(file_bytes), max(file_bytes),
            max([r["seconds"] for r in edge] or [0])),
        "  requests per player: min %d, median %d, max %d; 503s met per player: max %d, total %d" % (
            min(per_player), statistics.median(per_player), max(per_player), max(busy_per_player),
            sum(busy_per_player)),
        "  back after a 503: min %.2f s, median %.2f s, max %.2f s over %d returns; %d distinct tenths of a second" % (
            min(returns), statistics.median(returns), max(returns), len(returns),
            len(set(round(r, 1) for r in returns))),
    ])
    return figures


def main():
    args = parse_arguments([("--sync-tool", "torvale-sync"), ("--release-tool", "torvale-release"),
                            ("--pack-tool", "torvale-pack"), ("--keys", "the test keys' folder")],
                           settings={"--players": "100", "--busy-share": "15", "--keep": "no"}, scenarios=SCENARIOS[:5])
    tools = Tools(args.sync_tool, args.release_tool, args.pack_tool, args.keys)
    work = tempfile.mkdtemp(prefix="torvale-edge-")
    os.chmod(work, 0o755)
    try:
        edge_setup = EdgeSetup(tools, work)
        for scenario in args.scenarios:
            check(scenario in SCENARIOS, "no scenario " + scenario)
            if scenario == "release_day":
                release_day(edge_setup, int(args.players), int(args.busy_share))
            else:
                globals()[scenario](edge_setup)
        print("edge edge_setup: %s passed" % " ".join(args.scenarios))
    except Failure as failure:
        print("edge edge_setup: FAILED: %s" % failure)
        return 1
    finally:
        if args.keep == "yes":
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
