#!/usr/bin/env python3
"""Torvale.exe --version under Wine: which launcher it is, whether it checks its releases and the
site it was built for, on standard output, with nothing installed or logged. Two builds: without keys, and with the test keys."""

import argparse
import re
import subprocess
import sys


def version_of(wine, launcher):
    done = subprocess.run([wine, launcher, "--version"], capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--signed-launcher", required=True)
    parser.add_argument("--site", required=True, help="the site addresses both builds were configured with, as --version names them")
    args = parser.parse_args()

    cases = [
        (args.launcher, re.escape("releases not checked: built without release keys\n")),
        # Each key by the id its signature files name.
        (args.signed_launcher,
         r"releases checked: signed by one of 2 keys \(key [0-9a-f]{64}, key [0-9a-f]{64}\), serial floor 0\n"),
    ]
    failed = False
    for launcher, second_line in cases:
        code, out = version_of(args.wine, launcher)
        expected = re.escape("Torvale 1.0.0-alpha.1+1692\n") + second_line + re.escape(
            "updates from " + args.site + "\n")
        if code != 0 or re.fullmatch(expected, out) is None:
            print("version_end_to_end: %s gave %d and %r, not %r" % (launcher, code, out, expected))
            failed = True
    if failed:
        return 1
    print("version_end_to_end: both builds say what they check")
    return 0


if __name__ == "__main__":
    sys.exit(main())
