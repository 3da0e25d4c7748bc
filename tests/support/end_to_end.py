"""What the end-to-end scripts share: their command line, waiting for a condition, reading and
driving X windows with xdotool, answering a message box, and finding the Wine user's folder.

A script imports it after putting tests/support on its path:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
"""

import argparse
import glob
import hashlib
import os
import re
import subprocess
import time


class Failure(Exception):
    pass


def parse_arguments(files, optional_files=(), settings=None, scenarios=None):
    """The script's command line. `files` and `optional_files` are (option, help) pairs naming files
    or folders, which come back as absolute paths; `settings` maps other options to their defaults;
    `scenarios`, when given, are the scenarios run when none are named."""
    parser = argparse.ArgumentParser()
    for option, text in files:
        parser.add_argument(option, required=True, help=text)
    for option, text in optional_files:
        parser.add_argument(option, help=text)
    for option, default in (settings or {}).items():
        parser.add_argument(option, default=default)
    if scenarios is not None:
        parser.add_argument("scenarios", nargs="*", default=list(scenarios))
    args = parser.parse_args()
    for option, _ in list(files) + list(optional_files):
        name = option[2:].replace("-", "_")
        if getattr(args, name) is not None:
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, probe, seconds):
    """The first true value of probe(), asked every tenth of a second; Failure after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def sha256_of_file(path):
    with open(path, "rb") as f:
        return sha256_of(f.read())


def xdotool(*args):
    """xdotool's output, "" when it failed (a window that went away meanwhile, say)."""
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


def window_size(window):
    """(width, height) of an X window, None when it cannot be read."""
    size = re.search(r"Geometry: (\d+)x(\d+)", xdotool("getwindowgeometry", window))
    return tuple(int(v) for v in size.groups()) if size else None


def press_in(window, key, x=10, y=10):
    """Without a window manager a window has no focus until it is clicked: click inside it
    first, then send the key."""
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
    time.sleep(0.3)
    xdotool("key", "--window", window, key)


def wine_user_folder(prefix):
    """The one user's folder of a Wine prefix."""
    users = [u for u in glob.glob(os.path.join(prefix, "drive_c", "users", "*"))
             if os.path.basename(u) != "Public"]
    check(len(users) == 1, "cannot tell the Wine user's folder among %s" % users)
    return users[0]
