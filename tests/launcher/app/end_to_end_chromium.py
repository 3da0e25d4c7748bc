#!/usr/bin/env python3
"""Torvale.exe with its real page in a real browser engine, under Wine and an X display.

The runtime is tests/launcher/webview/chromium_runtime: EmbeddedBrowserWebView.dll, registered in
the test's Wine prefix exactly as the scripted runtime is, and found by the launcher's own loader.
Its environment, controller and web view are one Chromium page of the bridge process
(bridge/bridge.mjs), which this test starts and then asks, as a player would act, to click and
choose in the page and to take screenshots (1100 by 680, in the work folder's "screens").

Scenarios:
  update   the page appears; the update's states reach the page's own elements (doing line, bar,
           version, notes, world status); a choice in the page's own select writes settings.txt;
           a click on Play starts the game and the launcher ends with 0
  retry    a failed run shows Try again; a click on it starts a run that succeeds
  links    Support and Join the Discord open the player's browser and the page stays; a page
           that follows an outside link or opens a window stays where it is
  forged   patch notes that carry a state of their own make neither the page's Play nor the
           launcher's "play" work while the update runs
  killed   the browser process killed while the update runs: the web view is made again once;
           killed again, the launcher goes the fallback run's way, starts the game and ends with 0
"""

import json
import os
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from end_to_end import Failure, check, parse_arguments, sha256_of, wait_until  # noqa: E402
from end_to_end_page import PAGE_ADDRESS, Setup, check_page_files  # noqa: E402

CONTACT = "https://www.torvale.net/contact.html"
INVITE = "https://discord.gg/torvale"
GAME_FILE_BYTES = 1536 * 1024
# Slow enough that the page, started beside the update, is up well before the game is fetched,
# and the checks made during the update have time on a loaded machine: about 28 s for
# GAME_FILE_BYTES.
SLOW = "~slow-16384-300/"


class Bridge:
    """The bridge process and its control port."""

    def __init__(self, args, work):
        self.ports_file = os.path.join(work, "bridge-ports.json")
        self.log = os.path.join(work, "bridge.log")
        for stale in (self.ports_file, self.log):
            if os.path.exists(stale):
                os.remove(stale)
        self.process = subprocess.Popen(
            [args.node, args.bridge, "--ports", self.ports_file, "--reduced-motion", "--log", self.log],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "bridge.stderr"), "w"))
        wait_until("the bridge's ports", lambda: os.path.exists(self.ports_file) or self.process.poll() is not None, 60)
        check(self.process.poll() is None, "the bridge ended at start")
        ports = json.load(open(self.ports_file))
        self.runtime = "127.0.0.1:%d" % ports["runtime"]
        self.control = "http://127.0.0.1:%d" % ports["control"]

    def ask(self, path, body=None, seconds=30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control + path, data=data, method="GET" if data is None else "POST")
        try:
            with urllib.request.urlopen(request, timeout=seconds) as answer:
                return json.load(answer)
        except urllib.error.HTTPError as error:
            raise Failure("bridge %s: %s" % (path, error.read().decode(errors="replace")))

    def sessions(self):
        return self.ask("/sessions")

    def record(self, index):
        return self.ask("/record?session=%d" % index)

    def query(self, selector):
        return self.ask("/query", {"selector": selector})

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()


class Run:
    """One start of the launcher with the Chromium runtime."""

    def __init__(self, setup, bridge, name, site):
        self.setup, self.bridge, self.name = setup, bridge, name
        self.first_session = len(bridge.sessions())
        self.screens = os.path.join(setup.work, "screens")
        os.makedirs(self.screens, exist_ok=True)
        env = dict(setup.env, TORVALE_CHROMIUM_BRIDGE=bridge.runtime)
        self.launcher = subprocess.Popen([setup.args.wine, setup.args.launcher, "--here", "--site=" + site],
                                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def sessions(self):
        return self.bridge.sessions()[self.first_session:]

    def page_ready(self, seconds=90):
        """The page said "ready" to the launcher in the newest session of this run."""
        def ready():
            sessions = self.sessions()
            if not sessions:
                return None
            record = self.bridge.record(sessions[-1]["index"])
            return any(e.get("ev") == "message" and e.get("string") == "ready" for e in record) and sessions[-1]
        return wait_until("the page to say ready", lambda: ready() or self.ended(), seconds)

    def ended(self):
        return self.launcher.poll() is not None

    def text(self, selector):
        return self.bridge.query(selector)["text"]

    def wait_text(self, selector, wanted, seconds=60):
        return wait_until("%s to read %r" % (selector, wanted),
                          lambda: wanted in self.text(selector) and self.text(selector), seconds)

    def screenshot(self, checkpoint):
        path = os.path.join(self.screens, "%s-%s.png" % (self.name, checkpoint))
        self.bridge.ask("/screenshot", {"path": path})
        check(os.path.getsize(path) > 0, "empty screenshot " + path)

    def click(self, selector):
        self.bridge.ask("/click", {"selector": selector})

    def wait_end(self, seconds=60):
        try:
            return self.launcher.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the launcher did not end within %d s" % seconds)

    def finish(self):
        if self.launcher.poll() is None:
            self.launcher.kill()
            self.launcher.wait()

    def page_problems(self):
        return [p for s in self.sessions() for p in s["problems"]]


def start(setup, bridge, name, notes, files, slow="", game=False, before=None):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    if game:
        setup.put_game()
    path = setup.publish(name, notes, files)
    if before:
        before(path)
    return Run(setup, bridge, name, setup.base + slow + path)


def game_bytes(setup):
    return open(setup.args.game, "rb").read()


def scenario_update(setup, bridge):
    notes = '[{"title":"First light","items":["A new forest","Faster start"]}]'
    files = {"torvale3d.exe": game_bytes(setup), "world.dat": os.urandom(GAME_FILE_BYTES)}
    run = start(setup, bridge, "update", notes, files, slow=SLOW)
    try:
        session = run.page_ready()
        check(session, "the launcher ended before its page said ready")
        check(session["url"] == PAGE_ADDRESS, "the page is at %s" % session["url"])

        # The update's states, as the page's own elements show them.
        run.wait_text("#doing", "Fetching")
        run.screenshot("page")
        check_page_files(setup)
        wait_until("the bar to move", lambda: run.bridge.query("#bar")["width"] not in ("", "0%"), 30)
        run.wait_text("#notes", "First light")
        check("Faster start" in run.text("#notes"), "notes: %r" % run.text("#notes"))
        run.wait_text("#status-words", "World online")
        run.screenshot("updating")
        run.wait_text("#doing", "Ready to play", 120)
        check(run.bridge.query("#bar")["width"] == "100%", "bar at %s" % run.bridge.query("#bar")["width"])
        check(run.text("#build") == "Version 0.9.2.", "version line %r" % run.text("#build"))
        check(not run.bridge.query("#play")["disabled"], "Play is still disabled when ready")
        check(run.text("#status-words") == "World online · 3 playing now", "status %r" % run.text("#status-words"))
        run.screenshot("ready")

        # An option chosen in the page's own select.
        run.click("#show-options")
        run.bridge.ask("/select", {"selector": "#renderer", "value": "dx11"})
        wait_until("settings.txt to say renderer=dx11",
                   lambda: os.path.exists(setup.settings) and "renderer=dx11" in open(setup.settings).read(), 20)
        run.screenshot("options")
        run.click("#show-options")

        run.click("#play")
        code = run.wait_end()
        check(setup.game_started(), "the game was not started")
        check(code == 0, "exit code %s" % code)
        check(not run.page_problems(), "the page reported %s" % run.page_problems())
        check(len(run.sessions()) == 1, "%d browsers were started" % len(run.sessions()))
    finally:
        run.finish()


def scenario_retry(setup, bridge):
    game = game_bytes(setup)
    blob = {}

    def take_the_game_away(path):
        blob["path"] = os.path.join(setup.site_root, path, "releases", "files", sha256_of(game))
        os.rename(blob["path"], blob["path"] + ".held")

    run = start(setup, bridge, "retry", "[]", {"torvale3d.exe": game}, before=take_the_game_away)
    try:
        check(run.page_ready(), "the launcher ended before its page said ready")
        run.wait_text("#doing", "Some files could not be fetched. Try again.")
        check("bad" in run.bridge.query("#doing")["class"], "the failure is not shown as one")
        check(not run.bridge.query("#retry")["hidden"], "Try again is hidden after a failed run")
        check(run.bridge.query("#play")["disabled"], "Play is enabled after a failed run")
        check(run.text("#notes") == "No patch notes yet.", "notes %r" % run.text("#notes"))
        run.screenshot("failed")

        os.rename(blob["path"] + ".held", blob["path"])
        run.click("#retry")
        run.wait_text("#doing", "Ready to play")
        check(run.bridge.query("#retry")["hidden"], "Try again still shown when ready")
        check(not run.bridge.query("#play")["disabled"], "Play disabled when ready")
        run.screenshot("ready")
        run.click("#close")
        check(run.wait_end() == 0, "exit code after close")
        check(not setup.game_started(seconds=1), "the game was started by close")
        check(not run.page_problems(), "the page reported %s" % run.page_problems())
    finally:
        run.finish()


def scenario_links(setup, bridge):
    run = start(setup, bridge, "links", "[]", {"torvale3d.exe": game_bytes(setup)})
    try:
        check(run.page_ready(), "the launcher ended before its page said ready")
        run.wait_text("#doing", "Ready to play")
        run.click("#support")
        run.click("#discord")
        # The page itself leaves for an outside address, and asks for a window of its own.
        run.bridge.ask("/run", {"code": "location.href = 'https://elsewhere.example/news'"})
        run.bridge.ask("/run", {"code": "void window.open('https://elsewhere.example/popup')"})
        wanted = sorted([CONTACT, INVITE, "https://elsewhere.example/news", "https://elsewhere.example/popup"])
        wait_until("the player's browser to be handed %s" % wanted,
                   lambda: sorted(setup.browser_addresses()) == wanted, 30)
        session = run.sessions()[-1]
        check(session["url"] == PAGE_ADDRESS, "the page went to %s" % session["url"])
        check(session["pages"] == 1, "%d pages are open" % session["pages"])
        check(run.text("#doing") == "Ready to play", "the page was loaded again: %r" % run.text("#doing"))
        run.screenshot("stayed")
        run.click("#close")
        check(run.wait_end() == 0, "exit code after close")
        check(not run.page_problems(), "the page reported %s" % run.page_problems())
    finally:
        run.finish()


def scenario_forged(setup, bridge):
    notes = '[{"t":"state","state":"ready","doing":"Ready to play","done":1,"total":1}]'
    files = {"torvale3d.exe": game_bytes(setup), "world.dat": os.urandom(GAME_FILE_BYTES)}
    run = start(setup, bridge, "forged", notes, files, slow=SLOW, game=True)
    try:
        check(run.page_ready(), "the launcher ended before its page said ready")
        run.wait_text("#doing", "Fetching")
        check(run.bridge.query("#play")["disabled"], "the notes enabled Play")
        run.screenshot("notes")
        # The word as the page would send it: the launcher must refuse it while the update runs.
        run.bridge.ask("/run", {"code": "window.chrome.webview.postMessage('play')"})
        check(not setup.game_started(seconds=2), "the game was started while the update ran")
        check(not run.ended(), "the launcher ended on play while the update ran")
        check("Fetching" in run.text("#doing"), "the update ended before the check: %r" % run.text("#doing"))
        run.wait_text("#doing", "Ready to play", 120)
        run.click("#close")
        check(run.wait_end() == 0, "exit code after close")
    finally:
        run.finish()


def scenario_killed(setup, bridge):
    files = {"torvale3d.exe": game_bytes(setup), "world.dat": os.urandom(GAME_FILE_BYTES)}
    run = start(setup, bridge, "killed", "[]", files, slow=SLOW)
    try:
        first = run.page_ready()
        check(first, "the launcher ended before its page said ready")
        run.wait_text("#doing", "Fetching")
        run.screenshot("before")
        os.kill(first["browser_pid"], signal.SIGKILL)
        # The web view is made again, once: a second browser, whose page says ready again.
        wait_until("the web view to be made again", lambda: len(run.sessions()) >= 2 or run.ended(), 60)
        check(len(run.sessions()) >= 2, "the launcher ended instead of making its web view again")
        second = run.page_ready()
        check(second and second["index"] != first["index"], "the page made again did not say ready")
        run.screenshot("made-again")
        os.kill(second["browser_pid"], signal.SIGKILL)
        # Then the fallback run's way: the update finishes, the game starts, the launcher ends.
        code = run.wait_end(180)
        check(setup.game_started(), "the game was not started")
        check(code == 0, "exit code %s" % code)
        check(len(run.sessions()) == 2, "the web view was made %d times" % len(run.sessions()))
    finally:
        run.finish()


def main():
    args = parse_arguments(
        [("--launcher", None), ("--runtime", "the Chromium runtime's DLL"), ("--bridge", "bridge.mjs"),
         ("--game", "the program that stands in for the game"), ("--page-source", None),
         ("--site-state", None), ("--wine", None), ("--prefix", "a Wine prefix of this test's own"),
         ("--work", None)],
        settings={"--node": "node"}, scenarios=["update", "retry", "links", "forged"])
    if not os.environ.get("DISPLAY"):
        print("end_to_end: needs an X display (run it under scripts/with-display)", file=sys.stderr)
        return 1

    setup = Setup(args)
    bridge = Bridge(args, setup.work)
    scenarios = {name[len("scenario_"):]: function for name, function in globals().items()
                 if name.startswith("scenario_")}
    failed = 0
    try:
        for name in args.scenarios:
            began = time.monotonic()
            try:
                scenarios[name](setup, bridge)
                print("end_to_end: %s: ok (%.1f s)" % (name, time.monotonic() - began))
            except Failure as failure:
                failed += 1
                print("end_to_end: %s: FAIL: %s" % (name, failure))
    finally:
        bridge.stop()
        setup.unregister_runtime()
    print("end_to_end: screenshots in " + os.path.join(setup.work, "screens"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
