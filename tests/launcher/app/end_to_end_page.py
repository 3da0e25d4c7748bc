#!/usr/bin/env python3
"""Torvale.exe with a web view, as a player meets it, under Wine and an X display.

No WebView2 runtime runs on Wine 8, so a runtime of our own (tests/launcher/webview/runtime) is installed
in a Wine prefix of this test's own exactly as the real one is: a versioned folder holding
EBWebView\\x64\\EmbeddedBrowserWebView.dll, named by the "EBWebView" value of the runtime's
per-user ClientState key. The launcher's own loader must find and start it. The test runtime
records every call it gets and plays the page's words, navigations and new-window requests from a
script. Outside addresses the launcher opens go to a recording stand-in for the browser.

Scenarios:
  page     the whole way: runtime found, page files written, web view set up before the first
           navigation, the handshake in order, a setting changed, words from other documents and
           outside addresses refused, "play" starts the game, the launcher closes its controller
           and ends with 0
  forged   patch notes that hold a state "ready" of their own do not let "play" through while
           the update runs
  old      a registered runtime older than 89.0.774.44: the prompt, then the fallback run
  none     no runtime at all: the prompt, then the fallback run

The web view lost on the way (the runtime fails on cue; --ready-wait-ms shortens the wait for
"ready"): it is made again once, and when that fails too the launcher goes on without a page and
without the runtime prompt, lets the update run end, starts the game and ends with 0:
  lost-environment, lost-controller, refused-controller
           the environment or controller reported failed later, or the controller request
           refused at once, every time
  browser-before-ready
           the browser dies before the page says "ready"; the second web view shows the page (a
           frame's renderer dying changes nothing) and the player plays from it
  browser-after-ready
           the browser dies after "ready", and the second web view's page renderer too
  never-ready
           neither web view's page ever says "ready"
  lost-after-play
           the browser dies right after "play": the game was started and nothing more happens

  proxy    through Debian's squid asking for a Basic login, set as Wine's proxy for the test and
           put back after: the page asks; the right password ends ready and is kept sealed, so
           the next start asks nothing; a wrong one is refused plainly and forgotten; at most two
           answers of 407 per request, counted in squid's access log
"""

import collections
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from end_to_end import (Failure, check, parse_arguments, press_in, sha256_of, wait_until,  # noqa: E402
                        window_size, wine_user_folder, xdotool)
from squid_proxy import Squid  # noqa: E402

PAGE = "https://launcher.torvale.example/"
PAGE_ADDRESS = PAGE + "index.html"
STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENT_STATE = "HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\" + STABLE
PAGE_FILES = ["index.html", "launcher.css", "launcher.js", "buttons.css", "buttons.js",
              "fonts/marcellus.woff", "fonts/plex.woff2", "sprites/ui/hand_point.png",
              "borders/ivy.png", "borders/ivy_gold.png",
              "brand/torvale-lockup-horizontal-white.png"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Setup:
    def __init__(self, args):
        self.args = args
        self.prefix = args.prefix
        self.work = args.work
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.user = wine_user_folder(self.prefix)
        self.install = os.path.join(self.user, "AppData", "Local", "Programs", "Torvale")
        self.windows_install = "C:\\users\\%s\\AppData\\Local\\Programs\\Torvale\\" % (
            os.path.basename(self.user))
        self.settings = os.path.join(self.user, "AppData", "Roaming", "Torvale", "settings.txt")
        self.site_state = args.site_state
        self.site_root = os.path.join(self.site_state, "root")
        self.base = open(os.path.join(self.site_state, "url")).read().strip()
        self.browser_record = os.path.join(self.work, "browser.txt")
        self.install_browser_recorder()

    def wine(self, *command, **extra):
        return subprocess.run([self.args.wine, *command], env=self.env, capture_output=True,
                              text=True, **extra)

    def reg(self, *arguments):
        # Wine's "reg" runs a reg.exe of the current folder first: run it from an empty one.
        with tempfile.TemporaryDirectory() as empty:
            done = self.wine("reg", *arguments, cwd=empty)
        return done.returncode == 0

    def install_browser_recorder(self):
        """Outside addresses are handed to winebrowser, which starts the first program of its
        "Browsers" list: here one that records the address instead of opening it."""
        recorder = os.path.join(self.work, "browser")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.browser_record)
        os.chmod(recorder, 0o755)
        check(self.reg("add", "HKCU\\Software\\Wine\\WineBrowser", "/v", "Browsers", "/t",
                       "REG_SZ", "/d", recorder, "/f"), "cannot set Wine's browser")

    def register_runtime(self, version):
        """The test runtime in a versioned folder of drive C:, registered for this user."""
        folder = os.path.join(self.prefix, "drive_c", "torvale-test-runtime", version)
        library = os.path.join(folder, "EBWebView", "x64")
        os.makedirs(library, exist_ok=True)
        shutil.copyfile(self.args.runtime, os.path.join(library, "EmbeddedBrowserWebView.dll"))
        check(self.reg("add", CLIENT_STATE, "/v", "EBWebView", "/t", "REG_SZ", "/d",
                       "C:\\torvale-test-runtime\\" + version, "/f"),
              "cannot register the test runtime")

    def unregister_runtime(self):
        self.reg("delete", CLIENT_STATE, "/f")

    def fresh_install_folders(self):
        shutil.rmtree(self.install, ignore_errors=True)
        shutil.rmtree(os.path.dirname(self.settings), ignore_errors=True)
        os.makedirs(os.path.join(self.install, "game"))
        if os.path.exists(self.browser_record):
            os.remove(self.browser_record)

    def put_game(self):
        shutil.copyfile(self.args.game, os.path.join(self.install, "game", "torvale3d.exe"))

    def publish(self, name, notes, files):
        """A release under the site's web-e2e/NAME/play/: patch notes, world status, manifest."""
        play = os.path.join(self.site_root, "web-e2e", name, "play")
        shutil.rmtree(os.path.dirname(play), ignore_errors=True)
        os.makedirs(os.path.join(play, "api"))
        os.makedirs(os.path.join(play, "releases", "files"))
        with open(os.path.join(play, "api", "patch_notes"), "w") as f:
            f.write(notes)
        with open(os.path.join(play, "api", "status"), "w") as f:
            f.write('{"ok":true,"online":3}')
        entries = []
        for file_name, data in files.items():
            digest = sha256_of(data)
            with open(os.path.join(play, "releases", "files", digest), "wb") as f:
                f.write(data)
            entries.append({"name": file_name, "sha256": digest, "size": len(data),
                            "path": "files/" + digest})
        with open(os.path.join(play, "releases", "manifest.json"), "w") as f:
            json.dump({"version": "0.9.2", "windows": {"files": entries}}, f)
        return "web-e2e/%s/play/" % name

    def run(self, name, site, script_lines, prompt=False, seconds=60, fail=None, fail_times=None,
            options=()):
        """Runs the launcher once; returns (exit code, runtime log lines)."""
        log = os.path.join(self.work, name + ".log")
        script = os.path.join(self.work, name + ".script")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(script_lines) + "\n")
        env = dict(self.env, TORVALE_TEST_RUNTIME_LOG=windows_path(log),
                   TORVALE_TEST_RUNTIME_SCRIPT=windows_path(script))
        if fail:
            env["TORVALE_TEST_RUNTIME_FAIL"] = fail
        if fail_times is not None:
            env["TORVALE_TEST_RUNTIME_FAIL_TIMES"] = str(fail_times)
        launcher = subprocess.Popen([self.args.wine, self.args.launcher, "--here", "--site=" + site,
                                     *options],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if prompt:
                answer_prompt_no(launcher)
            code = launcher.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the launcher did not end within %d s" % seconds)
        finally:
            if launcher.poll() is None:
                launcher.kill()
                launcher.wait()
        lines = []
        if os.path.exists(log):
            with open(log, encoding="utf-8") as f:
                lines = [line.rstrip("\n").split("\t") for line in f]
        return code, lines

    def game_started(self, seconds=10):
        """Whether the game recorded its start; it runs on after the launcher, so give it time."""
        record = os.path.join(self.install, "game", "started.txt")
        try:
            return wait_until("the game's start", lambda: os.path.exists(record), seconds)
        except Failure:
            return False

    def browser_addresses(self):
        if not os.path.exists(self.browser_record):
            return []
        with open(self.browser_record) as f:
            return f.read().split()


def launcher_windows(launcher):
    """The windows titled "Torvale" of this launcher's process (other tests may show theirs on
    the same display at the same time)."""
    found = xdotool("search", "--pid", str(launcher.pid)).split()
    return [w for w in found if xdotool("getwindowname", w).strip() == "Torvale"]


def answer_prompt_no(launcher):
    """The launcher's window and its message box both carry the title "Torvale"; the box is the
    smaller one. Without a window manager it has no focus until it is clicked."""
    def box():
        sizes = {}
        for window in launcher_windows(launcher):
            size = window_size(window)
            if size:
                sizes[window] = size[0] * size[1]
        return min(sizes, key=sizes.get) if len(sizes) >= 2 else None
    window = wait_until("the runtime prompt", lambda: box() or launcher.poll() is not None, 40)
    check(launcher.poll() is None, "the launcher ended without asking about the runtime")
    press_in(window, "n")


def index_of(lines, predicate, start=0, what="an event"):
    for index in range(start, len(lines)):
        if predicate(lines[index]):
            return index
    raise Failure("no %s in the runtime's record after line %d" % (what, start))


def event(name, *fields):
    return lambda line: line[0] == name and all(
        field is None or (len(line) > i + 1 and line[i + 1] == field) for i, field in enumerate(fields))


def post_of_kind(kind):
    return lambda line: line[0] == "web_view.PostWebMessageAsJson" and line[1].startswith(
        '{"t":"%s"' % kind)


def check_page_files(setup):
    folder = os.path.join(setup.install, "launcher")
    for relative in PAGE_FILES:
        written = os.path.join(folder, *relative.split("/"))
        source = os.path.join(setup.args.page_source, *relative.split("/"))
        check(os.path.isfile(written), "page file %s not written" % relative)
        check(open(written, "rb").read() == open(source, "rb").read(),
              "page file %s differs from its source" % relative)


def scenario_page(setup):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    game = open(setup.args.game, "rb").read()
    path = setup.publish("page", '[{"title":"First light","items":["A new forest"]}]',
                         {"torvale3d.exe": game})
    outside = "https://elsewhere.example/news"
    forged = "https://elsewhere.example/?x=://launcher.torvale.example/"
    code, log = setup.run("page", setup.base + path, [
        "sleep 1500",
        "word %s ready" % PAGE_ADDRESS,
        'wait_post "t":"status"',
        'wait_post "state":"ready"',
        "word %s set:renderer=dx11" % PAGE_ADDRESS,
        "word https://elsewhere.example/ set:window_mode=borderless",
        "word %s set:view_picture=retro" % forged,
        'json %s {"word":"set:save_password=1"}' % PAGE_ADDRESS,
        "navigate " + outside,
        "navigate " + forged,
        "new_window https://elsewhere.example/popup",
        "sleep 300",
        "word %s play" % PAGE_ADDRESS,
    ])
    check(log, "the test runtime was never started")
    check(not any(line[0] in ("script.timeout", "unexpected") for line in log),
          "the runtime saw: %s" % [l for l in log if l[0] in ("script.timeout", "unexpected")])

    # Found through the registry and started as an installed runtime, with a minimal options
    # object and the launcher's own user data folder.
    start = log[0]
    check(start[:3] == ["CreateWebViewEnvironmentWithOptionsInternal", "true", "0"],
          "runtime started as %s" % start)
    check(start[3].lower() == (setup.windows_install + "launcher_data").lower(),
          "user data folder %s" % start[3])
    check(start[4] == "86.0.616.0", "options gave target version %s" % start[4])

    check_page_files(setup)

    # The web view is set up before the first navigation.
    navigate = index_of(log, event("web_view.Navigate"), what="navigation")
    check(log[navigate][1] == PAGE_ADDRESS, "first navigation to %s" % log[navigate][1])
    controller = index_of(log, event("environment.CreateCoreWebView2Controller"))
    check(log[controller][1] == "TorvaleLauncher", "controller parent %s" % log[controller][1])
    bounds = index_of(log, event("controller.put_Bounds"))
    check(log[bounds][5] == "client", "bounds %s are not the client area" % log[bounds][1:])
    for setting in ("AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled",
                    "IsZoomControlEnabled"):
        at = index_of(log, event("settings.put_" + setting, "0"), what=setting + " off")
        check(at < navigate, "%s turned off after the navigation" % setting)
    mapping = index_of(log, event("web_view.SetVirtualHostNameToFolderMapping"), what="mapping")
    check(mapping < navigate, "folder mapped after the navigation")
    check(log[mapping][1] == "launcher.torvale.example", "mapped host %s" % log[mapping][1])
    check(log[mapping][2].lower() == (setup.windows_install + "launcher\\").lower(),
          "mapped folder %s" % log[mapping][2])
    check(log[mapping][3] == "2", "access kind %s, not DENY_CORS" % log[mapping][3])
    for hook in ("add_WebMessageReceived", "add_NewWindowRequested", "add_NavigationStarting"):
        check(index_of(log, event("web_view." + hook), what=hook) < navigate, hook + " too late")
    first = index_of(log, event("event.NavigationStarting"), what="navigation event")
    check(log[first][1:] == [PAGE_ADDRESS, "went ahead"], "first navigation %s" % log[first][1:])
    check(event("page.loaded")(log[first + 1]) and log[first + 1][3] != "missing",
          "the page did not load from the mapped folder")

    # The handshake, in order (a worker's message may come between, never out of this order).
    ready = index_of(log, event("event.WebMessageReceived", PAGE_ADDRESS, "ready"))
    hello = index_of(log, post_of_kind("hello"), ready, "hello")
    notes = index_of(log, post_of_kind("notes"), hello, "notes after the hello")
    state = index_of(log, post_of_kind("state"), notes, "state after the notes")
    options = index_of(log, post_of_kind("options"), state, "options after the state")
    index_of(log, post_of_kind("status"), options, "status after the options")
    check(log[hello][1] == '{"t":"hello","launcher":"1.0.0-alpha.1+1692"}', "hello %s" % log[hello][1])
    check(not any(post_of_kind(k)(l) for l in log[:ready] for k in ("hello", "state", "notes")),
          "page messages reached the page before it said ready")

    # Only the page's own words count; outside addresses leave the web view where it is.
    with open(setup.settings) as f:
        settings = f.read()
    check("renderer=dx11\n" in settings, "settings.txt after set:renderer=dx11: %r" % settings)
    for refused in ("window_mode", "view_picture", "save_password"):
        check(refused not in settings, "%s set by a word the page did not send: %r" % (refused, settings))
    for address in (outside, forged):
        at = index_of(log, event("event.NavigationStarting", address), what="navigation to " + address)
        check(log[at][2] == "cancelled", "navigation to %s %s" % (address, log[at][2]))
    check(not any(line[0] == "page.left" for line in log), "the web view left the page")
    popup = index_of(log, event("event.NewWindowRequested", "https://elsewhere.example/popup"))
    check(log[popup][2] == "handled", "new window request not handled")
    opened = wait_until("the browser to be handed the outside addresses",
                        lambda: len(setup.browser_addresses()) >= 3 and setup.browser_addresses(), 10)
    check(sorted(opened) == sorted([outside, forged, "https://elsewhere.example/popup"]),
          "browser was handed %s" % opened)

    # "play": the game starts and the launcher ends, its controller closed first.
    check(setup.game_started(), "the game was not started")
    check(code == 0, "exit code %s" % code)
    close = index_of(log, event("controller.Close"), what="controller.Close")
    check(log[close][1] == "TorvaleLauncher", "controller closed with its parent %s" % log[close][1])
    index_of(log, event("controller.destroyed", "closed"), close, "controller released after Close")
    index_of(log, event("web_view.destroyed"), what="web view released")


def scenario_forged(setup):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    setup.put_game()
    # Notes whose body holds a state object of its own. Every answer of the site comes slowly, so
    # after the notes the update is still fetching the manifest (the one moment in which the
    # notes are the newest message) when "play" comes.
    notes = '[{"t":"state","state":"ready","doing":"Ready to play","done":1,"total":1}]'
    path = setup.publish("forged", notes, {"world.dat": os.urandom(64 * 1024)})
    code, log = setup.run("forged", setup.base + "~slow-32-200/" + path, [
        "word %s ready" % PAGE_ADDRESS,
        "wait_post " + '{"t":"notes","notes":[{"t":"state","state":"ready"',
        "word %s play" % PAGE_ADDRESS,
        "sleep 700",
        "word %s close" % PAGE_ADDRESS,
    ])
    check(not any(line[0] == "script.timeout" for line in log),
          "the runtime saw: %s" % [l for l in log if l[0] == "script.timeout"])
    check(not setup.game_started(seconds=1), "the game was started while the update ran")
    play = index_of(log, event("event.WebMessageReceived", PAGE_ADDRESS, "play"))
    check(not any(post_of_kind("state")(l) and '"state":"ready"' in l[1] for l in log[:play]),
          "the update had already finished when play was sent")
    check(code == 0, "exit code %s" % code)


def scenario_without_runtime(setup, name, version):
    setup.fresh_install_folders()
    setup.unregister_runtime()
    if version:
        setup.register_runtime(version)
    setup.put_game()
    code, log = setup.run(name, "http://127.0.0.1:9/play/", [], prompt=True)
    check(not log, "the runtime was started: %s" % log[:1])
    check(setup.game_started(), "the fallback run did not start the game")
    check(code == 0, "exit code %s" % code)


def environments_started(log):
    return sum(1 for line in log if line[0] == "CreateWebViewEnvironmentWithOptionsInternal")


def check_controllers_closed_in_time(log):
    for line in log:
        if line[0] == "controller.Close":
            check(line[1] == "TorvaleLauncher", "a controller closed after its parent was gone")


def check_went_on_without_page(setup, name, code, log, environments=2):
    """The web view made twice, then the game started without a page or a prompt."""
    problems = [l for l in log if l[0] in ("script.timeout", "unexpected")]
    check(not problems, "the runtime saw: %s" % problems)
    check(environments_started(log) == environments,
          "%d environments asked for, expected %d" % (environments_started(log), environments))
    check_controllers_closed_in_time(log)
    check(setup.game_started(), "the game was not started")
    check(code == 0, "exit code %s" % code)


def scenario_lost(setup, stage):
    """The runtime fails at `stage` every time."""
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    setup.put_game()
    code, log = setup.run("lost-" + stage, "http://127.0.0.1:9/play/", [], fail=stage)
    check(not any(event("web_view.Navigate")(line) for line in log), "a page was loaded")
    asked = sum(1 for line in log if event("environment.CreateCoreWebView2Controller")(line))
    check(asked == (0 if stage == "environment" else 2), "%d controllers asked for" % asked)
    check_went_on_without_page(setup, stage, code, log)


def published(setup, name):
    game = open(setup.args.game, "rb").read()
    return setup.base + setup.publish(name, '[{"title":"Again","items":[]}]', {"torvale3d.exe": game})


def scenario_browser_before_ready(setup):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    code, log = setup.run("browser-before-ready", published(setup, "before-ready"), [
        "process_failed 0",
        "next_web_view",
        # A frame's renderer is started again by the runtime itself: the page stays.
        "process_failed 3",
        "word %s ready" % PAGE_ADDRESS,
        'wait_post "state":"ready"',
        "word %s play" % PAGE_ADDRESS,
    ])
    check(not any(l[0] in ("script.timeout", "unexpected") for l in log), "the runtime saw a problem")
    check(environments_started(log) == 2, "%d environments asked for" % environments_started(log))
    failed = index_of(log, event("event.ProcessFailed", "0"))
    close = index_of(log, event("controller.Close"), failed, "the first controller closed")
    again = index_of(log, event("CreateWebViewEnvironmentWithOptionsInternal"), close, "a second environment")
    hello = index_of(log, post_of_kind("hello"), again, "the handshake with the second page")
    index_of(log, post_of_kind("notes"), hello, "the notes replayed to the second page")
    index_of(log, event("event.WebMessageReceived", PAGE_ADDRESS, "play"), hello, "play from the second page")
    check_controllers_closed_in_time(log)
    check(setup.game_started(), "the game was not started")
    check(code == 0, "exit code %s" % code)


def scenario_browser_after_ready(setup):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    code, log = setup.run("browser-after-ready", published(setup, "after-ready"), [
        "word %s ready" % PAGE_ADDRESS,
        'wait_post "state":"ready"',
        "process_failed 0",
        "next_web_view",
        "process_failed 1",
    ])
    index_of(log, post_of_kind("hello"), what="the first page's handshake")
    check_went_on_without_page(setup, "browser-after-ready", code, log)


def scenario_never_ready(setup):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    setup.put_game()
    began = time.monotonic()
    code, log = setup.run("never-ready", "http://127.0.0.1:9/play/", [], options=["--ready-wait-ms=2000"])
    check(sum(1 for l in log if event("web_view.Navigate")(l)) == 2, "not both web views loaded the page")
    check(not any(post_of_kind("hello")(l) for l in log), "a page said ready")
    check_went_on_without_page(setup, "never-ready", code, log)
    check(time.monotonic() - began >= 4, "gave up on the page before its time")


def scenario_lost_after_play(setup):
    setup.fresh_install_folders()
    setup.register_runtime("130.0.2849.80")
    code, log = setup.run("lost-after-play", published(setup, "after-play"), [
        "word %s ready" % PAGE_ADDRESS,
        'wait_post "state":"ready"',
        "word %s play" % PAGE_ADDRESS,
        "process_failed 0",
    ])
    check(environments_started(log) == 1, "the web view was made again after the game started")
    check_controllers_closed_in_time(log)
    check(setup.game_started(), "the game was not started")
    with open(os.path.join(setup.install, "game", "started.txt")) as f:
        starts = f.read().count("torvale3d.exe")
    check(starts == 1, "the game was started %d times" % starts)
    check(code == 0, "exit code %s" % code)


INTERNET_SETTINGS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections"


def connection_settings(proxy):
    """The user's proxy settings as Windows keeps them (the "DefaultConnectionSettings" value, which
    WinHTTP reads for the current user): a fixed proxy, no bypass list, no script, no detection."""
    proxy = proxy.encode("ascii")
    blob = (struct.pack("<III", 0x46, 0, 0x3) + struct.pack("<I", len(proxy)) + proxy +
            struct.pack("<II", 0, 0) + bytes(20))
    return blob.hex()


class WineProxy:
    """Points the prefix's proxy settings at `url` for the launcher, and puts back what was there."""

    def __init__(self, setup, address):
        self.setup = setup
        with tempfile.TemporaryDirectory() as empty:
            found = setup.wine("reg", "query", INTERNET_SETTINGS, "/v", "DefaultConnectionSettings", cwd=empty)
        self.before = None
        for line in found.stdout.splitlines():
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "DefaultConnectionSettings":
                self.before = fields[2]
        check(setup.reg("add", INTERNET_SETTINGS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY",
                        "/d", connection_settings(address), "/f"), "cannot set Wine's proxy")

    def put_back(self):
        if self.before is None:
            self.setup.reg("delete", INTERNET_SETTINGS, "/v", "DefaultConnectionSettings", "/f")
        else:
            self.setup.reg("add", INTERNET_SETTINGS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY",
                           "/d", self.before, "/f")


def most_407_per_request(answers):
    refusals = collections.Counter(address for _, status, address in answers if status == 407)
    return max(refusals.values(), default=0)


class WordWatch:
    """Notes when the runtime's record first shows the page sending a word that begins `word`:
    squid's answers before it belong to the run before the player's answer, those after to the
    run it started, and each address is one request in each."""

    def __init__(self, record, word):
        self.at = None
        self.done = False
        self.thread = threading.Thread(target=self.watch, args=(record, word), daemon=True)
        self.thread.start()

    def watch(self, record, word):
        while not self.done and self.at is None:
            try:
                with open(record, encoding="utf-8", errors="replace") as f:
                    if any(line.startswith("event.WebMessageReceived\t") and ("\t" + word) in line for line in f):
                        self.at = time.time()
            except OSError:
                pass
            time.sleep(0.05)

    def stop(self):
        self.done = True
        self.thread.join()


def scenario_proxy(setup):
    """Through Debian's squid asking for a Basic login, set as Wine's proxy: the page asks, the right
    password ends ready (and is kept sealed for the next start, which asks nothing), a wrong one is
    refused plainly and forgotten, and no request meets more than two answers of 407."""
    setup.register_runtime("130.0.2849.80")
    game = open(setup.args.game, "rb").read()
    path = setup.publish("proxy", "[]", {"torvale3d.exe": game})
    right, wrong = "Sq1d-right-4471", "Sq1d-wrong-9032"
    squid = Squid(os.path.join(setup.work, "squid"), "player", right)
    proxy = WineProxy(setup, "127.0.0.1:%d" % squid.port)
    saved = os.path.join(os.path.dirname(setup.settings), "proxy_login.dat")
    launcher_log = os.path.join(setup.install, "logs", "torvale.log")
    asking = '"doing":"Your network\'s proxy asks for a user name and password.","done":0,"total":0,"ask":"login"}'
    try:
        for case, password, words, ends in (
                ("right", right, "login:player:" + right, '"state":"ready"'),
                ("again", None, None, '"state":"ready"'),
                ("wrong", wrong, "login:player:" + wrong,
                 "The proxy refused that user name and password. Enter them again.")):
            if case != "again":
                setup.fresh_install_folders()
            seen = len(squid.timed_log())
            watch = WordWatch(os.path.join(setup.work, "proxy-%s.log" % case), "login:")
            script = ["word %s ready" % PAGE_ADDRESS]
            if words:
                # A second between the page's question and its answer keeps the two runs apart in
                # squid's log: the word is seen in the record some tens of ms after it was sent,
                # by which time the run it starts has asked squid already.
                script += ["wait_post " + asking, "sleep 1000", "word %s %s" % (PAGE_ADDRESS, words)]
            script += ["wait_post " + ends, "sleep 300", "word %s close" % PAGE_ADDRESS]
            # Wine's WinHTTP asks a proxy on the site's own host name for the bare path, as if it
            # were the site; a player's proxy never is, and "localhost" keeps the two apart here.
            site = setup.base.replace("//127.0.0.1:", "//localhost:", 1) + path
            try:
                code, log = setup.run("proxy-" + case, site, script)
            finally:
                watch.stop()
            answers = squid.timed_log()[seen:]
            split = None if watch.at is None else watch.at - 0.5
            runs = [[a for a in answers if split is None or a[0] < split],
                    [a for a in answers if split is not None and a[0] >= split]]
            most = max(most_407_per_request(run) for run in runs)
            print("end_to_end: proxy %-5s: %d requests through squid, at most %d answers of 407 per request" %
                  (case, len(answers), most))
            check(not words or watch.at is not None, "proxy %s: the login word was never sent" % case)
            check(not any(line[0] == "script.timeout" for line in log),
                  "proxy %s: the runtime waited in vain: %s" % (case, [l for l in log if l[0] == "script.timeout"]))
            check(code == 0, "proxy %s: exit code %s" % (case, code))
            check(answers and all(address.startswith("http://localhost:") for _, _, address in answers),
                  "proxy %s: squid was not asked: %s" % (case, answers))
            check(most <= 2, "proxy %s: asked again and again: %s" % (case, runs))
            posts = [line[1] for line in log if line[0] == "web_view.PostWebMessageAsJson"]
            for secret in (right, wrong):
                check(not any(secret in post for post in posts), "proxy %s: a page message holds the password" % case)
                check(not os.path.exists(launcher_log) or secret not in open(launcher_log, encoding="utf-8",
                                                                             errors="replace").read(),
                      "proxy %s: the log holds the password" % case)
            if case == "again":
                check(not any('"ask":"login"' in post for post in posts), "proxy again: the saved login was asked for")
            if case == "wrong":
                check(not os.path.exists(saved), "proxy wrong: the refused login is still kept")
            else:
                check(os.path.exists(saved), "proxy %s: the login was not kept" % case)
                sealed = open(saved, "rb").read()
                check(right.encode() not in sealed and right.encode("utf-16-le") not in sealed,
                      "proxy %s: the login lies in the clear" % case)
    finally:
        proxy.put_back()
        squid.stop()


def main():
    args = parse_arguments(
        [("--launcher", None), ("--runtime", "the test runtime's DLL"),
         ("--game", "the program that stands in for the game"), ("--page-source", None),
         ("--site-state", None), ("--wine", None), ("--prefix", "a Wine prefix of this test's own"),
         ("--work", None)],
        scenarios=["page", "forged", "old", "none"])
    if not os.environ.get("DISPLAY"):
        print("end_to_end: needs an X display (run it under scripts/with-display)", file=sys.stderr)
        return 1

    setup = Setup(args)
    scenarios = {
        "page": scenario_page,
        "forged": scenario_forged,
        "old": lambda s: scenario_without_runtime(s, "old", "89.0.774.43"),
        "none": lambda s: scenario_without_runtime(s, "none", None),
        "lost-environment": lambda s: scenario_lost(s, "environment"),
        "lost-controller": lambda s: scenario_lost(s, "controller"),
        "refused-controller": lambda s: scenario_lost(s, "controller-refused"),
        "browser-before-ready": scenario_browser_before_ready,
        "browser-after-ready": scenario_browser_after_ready,
        "never-ready": scenario_never_ready,
        "lost-after-play": scenario_lost_after_play,
        "proxy": scenario_proxy,
    }
    failed = 0
    for name in args.scenarios:
        began = time.monotonic()
        try:
            scenarios[name](setup)
            print("end_to_end: %s: ok (%.1f s)" % (name, time.monotonic() - began))
        except Failure as failure:
            failed += 1
            print("end_to_end: %s: FAIL: %s" % (name, failure))
    setup.unregister_runtime()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
