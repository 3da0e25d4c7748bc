#!/usr/bin/env python3
"""Torvale.exe as a player meets it on a computer without the WebView2 runtime.

Under Wine, in an X display: the launcher is started with --here against a release on the local
test site. It must show its window at the system DPI's size in the middle of the screen, offer
the runtime's download page (answered No, as a player would, with the mouse and the keyboard),
retitle its window, bring the game folder up to date, start the game with its quoted path and
one blank in the game folder, and end with exit code 0. With the site down, the game already on
disk must still be started. The launcher built without release keys never asks for a signature.

With --signed-launcher (the launcher built with the test-only release keys) it checks instead that
a signed site whose manifest was changed after signing leaves the installed game as it was and
still starts it, and that the same site unchanged is taken.
"""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from end_to_end import (Failure, parse_arguments, press_in, sha256_of, sha256_of_file,  # noqa: E402
                        wait_until, wine_user_folder, xdotool)

WIDTH, HEIGHT = 1100, 680  # at 96 DPI


def windows_named(pattern):
    return xdotool("search", "--name", pattern).split()


def geometry(window):
    text = xdotool("getwindowgeometry", window)
    position = re.search(r"Position: (-?\d+),(-?\d+)", text)
    size = re.search(r"Geometry: (\d+)x(\d+)", text)
    if not position or not size:
        return None
    return tuple(int(v) for v in position.groups() + size.groups())


def publish(root, game_program, folder="shell-e2e", extra=None):
    """A release in the test site's folder: the test game, a text file and a larger data file."""
    releases = os.path.join(root, folder, "play", "releases")
    shutil.rmtree(os.path.join(root, folder), ignore_errors=True)
    os.makedirs(os.path.join(releases, "files"))
    payloads = {
        "torvale3d.exe": open(game_program, "rb").read(),
        "readme.txt": "Welcome to Torvale.\n".encode(),
        "world.dat": os.urandom(1536 * 1024),
    }
    files = []
    for name, data in payloads.items():
        digest = sha256_of(data)
        with open(os.path.join(releases, "files", digest), "wb") as f:
            f.write(data)
        files.append({"name": name, "sha256": digest, "size": len(data), "path": "files/" + digest})
    manifest = dict(extra or {}, version="0.9.1", windows={"files": files})
    with open(os.path.join(releases, "manifest.json"), "w") as f:
        json.dump(manifest, f)
    return {entry["name"]: entry["sha256"] for entry in files}


def probe(args, what):
    done = subprocess.run([args.wine, args.window_probe, what], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def launcher_title(args):
    """The launcher window's title as Windows has it, "" without a window."""
    parts = probe(args, "launcher").split(" ", 4)
    return parts[4] if len(parts) == 5 else ""


def work_area(args):
    """The work area and DPI as Windows reports them in this prefix and display."""
    out = probe(args, "area").split()
    if len(out) != 5:
        raise Failure("cannot read the work area: %r" % out)
    left, top, right, bottom, dpi = (int(v) for v in out)
    if dpi != 96:
        raise Failure("the display is at %d DPI, not 96" % dpi)
    return left, top, right, bottom


def answer_prompt_no(launcher, area):
    """Waits for the launcher's window and its prompt; checks the window; answers No."""
    def both():
        found = windows_named("^Torvale$")
        return found if len(found) >= 2 else None
    found = wait_until("the window and the runtime prompt", both, 40)
    if launcher.poll() is not None:
        raise Failure("the launcher ended before its prompt was answered")
    shapes = {w: geometry(w) for w in found}
    main = [w for w, g in shapes.items() if g and g[2:] == (WIDTH, HEIGHT)]
    if len(main) != 1:
        raise Failure("no %dx%d launcher window among %s" % (WIDTH, HEIGHT, shapes))
    left, top, right, bottom = area
    x, y = shapes[main[0]][:2]
    # Integer halves truncated toward zero, as the launcher computes them.
    expected = (left + int((right - left - WIDTH) / 2), top + int((bottom - top - HEIGHT) / 2))
    if (x, y) != expected:
        raise Failure("window at %s, expected %s in the work area %s" % ((x, y), expected, area))
    box = [w for w in found if w != main[0]][0]
    press_in(box, "n")
    return main[0]


def run_launcher(args, site, check_title, launcher_path=None):
    area = work_area(args)
    command = [args.wine, launcher_path or args.launcher, "--here", "--site=" + site]
    launcher = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        answer_prompt_no(launcher, area)
        if check_title:
            titles = []
            def updating():
                titles.append(launcher_title(args))
                return titles[-1] == "Torvale - updating..." or launcher.poll() is not None
            wait_until("the title \"Torvale - updating...\"", updating, 20)
            if titles[-1] != "Torvale - updating...":
                raise Failure("the launcher ended without the title \"Torvale - updating...\" (saw %s)"
                              % sorted(set(titles)))
        code = launcher.wait(timeout=90)
    finally:
        if launcher.poll() is None:
            launcher.kill()
    if code != 0:
        raise Failure("exit code %d" % code)


def started_record(game):
    path = os.path.join(game, "started.txt")
    wait_until("the game to record its start", lambda: os.path.exists(path), 20)
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def openssl(*arguments, data=None):
    done = subprocess.run(["openssl", *arguments], input=data, capture_output=True)
    if done.returncode != 0:
        raise Failure("openssl %s: %s" % (" ".join(arguments), done.stderr.decode(errors="replace")))
    return done.stdout


def sign_site(root, folder, key, tamper):
    """Writes manifest.json.sig with the openssl command alone; `tamper` then changes one byte of
    the manifest, as a taken-over site would."""
    releases = os.path.join(root, folder, "play", "releases")
    manifest = os.path.join(releases, "manifest.json")
    body = open(manifest, "rb").read()
    key_id = sha256_of(openssl("pkey", "-in", key, "-pubout", "-outform", "DER"))
    signature = base64.b64encode(openssl("dgst", "-sha256", "-sign", key, data=body)).decode()
    with open(manifest + ".sig", "w", newline="\n") as f:
        f.write("torvale-signature 1\nkey %s\necdsa-p256-sha256 %s\n" % (key_id, signature))
    if tamper:
        with open(manifest, "wb") as f:
            f.write(body.replace(b"0.9.1", b"0.9.2"))


def requested(state, prefix):
    with open(os.path.join(state, "log"), encoding="utf-8") as f:
        return [line.split("\t")[0] for line in f if line.startswith(prefix)]


def signed_stages(args, game, base):
    """The launcher with keys against a signed site: changed after signing, then as signed."""
    state = args.site_state
    root = os.path.join(state, "root")
    folder = "shell-signed"
    installed_game = open(args.game, "rb").read()
    shutil.rmtree(game, ignore_errors=True)
    os.makedirs(game)
    with open(os.path.join(game, "torvale3d.exe"), "wb") as f:
        f.write(installed_game)
    with open(os.path.join(game, "readme.txt"), "w") as f:
        f.write("an older readme\n")

    digests = publish(root, args.game, folder, {"serial": 5, "expires": int(time.time()) + 86400})
    sign_site(root, folder, args.signing_key, tamper=True)
    before = len(requested(state, "/" + folder + "/"))
    run_launcher(args, base + folder + "/play/", check_title=False, launcher_path=args.signed_launcher)
    started_record(game)
    paths = requested(state, "/" + folder + "/")[before:]
    if "/%s/play/releases/manifest.json.sig" % folder not in paths:
        raise Failure("the launcher with keys did not ask for the signature: %s" % paths)
    if any("/files/" in path for path in paths):
        raise Failure("the launcher with keys fetched files of a changed manifest: %s" % paths)
    if sorted(os.listdir(game)) != ["readme.txt", "started.txt", "torvale3d.exe"] or \
            open(os.path.join(game, "readme.txt")).read() != "an older readme\n":
        raise Failure("a refused manifest changed the game folder: %s" % sorted(os.listdir(game)))
    print("end_to_end: a changed signed manifest was refused and the installed game started")

    os.remove(os.path.join(game, "started.txt"))
    sign_site(root, folder, args.signing_key, tamper=False)
    run_launcher(args, base + folder + "/play/", check_title=False, launcher_path=args.signed_launcher)
    started_record(game)
    for name, digest in digests.items():
        path = os.path.join(game, name)
        if not os.path.exists(path) or sha256_of_file(path) != digest:
            raise Failure("%s is not the published one after the signed manifest" % name)
    if open(os.path.join(game, "manifest.serial")).read() != "5":
        raise Failure("the accepted serial was not kept")
    print("end_to_end: the signed manifest was taken")


def main():
    args = parse_arguments(
        [("--launcher", None), ("--game", "the program that stands in for the game"),
         ("--window-probe", "the program that reads windows"), ("--site-state", None), ("--wine", None)],
        optional_files=[("--signed-launcher", "the launcher built with the test-only release keys"),
                        ("--signing-key", "a test-only private key that launcher trusts")])
    if not os.environ.get("DISPLAY"):
        raise Failure("needs an X display (run it under scripts/with-display)")

    prefix = os.environ.get("WINEPREFIX") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(args.launcher))), "wineprefix")
    user = wine_user_folder(prefix)
    game = os.path.join(user, "AppData", "Local", "Programs", "Torvale", "game")
    windows_game = "C:\\users\\%s\\AppData\\Local\\Programs\\Torvale\\game" % os.path.basename(user)

    state = args.site_state
    base = open(os.path.join(state, "url")).read().strip()
    if args.signed_launcher:
        signed_stages(args, game, base)
        return
    digests = publish(os.path.join(state, "root"), args.game)

    shutil.rmtree(game, ignore_errors=True)
    os.makedirs(game)
    with open(os.path.join(game, "readme.txt"), "w") as f:
        f.write("an older readme\n")

    # Slow answers keep the update going long enough to see the window's new title. The site's
    # address is given without its closing slash, which the launcher adds.
    run_launcher(args, base + "~slow-131072-100/shell-e2e/play", check_title=True)
    for name, digest in digests.items():
        path = os.path.join(game, name)
        if not os.path.exists(path) or sha256_of_file(path) != digest:
            raise Failure("%s is not the published one" % name)
    record = started_record(game)
    expected = ['"%s\\torvale3d.exe" ' % windows_game, windows_game]
    if record[:2] != expected:
        raise Failure("game started as %s, expected %s" % (record[:2], expected))
    print("end_to_end: updated and started the game: %s" % record[0])
    signature_requests = [path for path in requested(state, "/shell-e2e/") if path.endswith(".sig")]
    if signature_requests:
        raise Failure("the launcher without keys asked for %s" % signature_requests)

    # The site is down: the game on disk is started all the same.
    os.remove(os.path.join(game, "started.txt"))
    run_launcher(args, "http://127.0.0.1:9/play/", check_title=False)
    if started_record(game)[:2] != expected:
        raise Failure("with the site down the game was not started as before")
    print("end_to_end: with the site down, started the game on disk")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("end_to_end: FAIL: %s" % failure, file=sys.stderr)
        sys.exit(1)
