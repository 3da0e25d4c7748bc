#!/usr/bin/env python3
"""The local test site: a small HTTP server on 127.0.0.1 that the network tests talk to.

    test_site.py start --state DIR   start it in the background; returns once it answers
    test_site.py stop --state DIR    stop it
    test_site.py serve --state DIR   run it in the foreground (what `start` runs)

It serves the files under DIR/root/, writes its base address to DIR/url, its process id to
DIR/pid and one line per request to DIR/log. Leading path segments that begin with "~" choose
how a request is answered (see README.md beside this file).
"""

import argparse
import http.server
import os
import re
import signal
import sys
import threading
import time
import urllib.parse
import urllib.request

PING_PATH = "/~ping"
SLOW_DEFAULT_CHUNK = 1024
SLOW_DEFAULT_PAUSE_MS = 50
START_WAIT_SECONDS = 20


class Behaviour:
    """What the "~" segments of one request ask for."""

    def __init__(self):
        self.status = None          # answer with this status and the whole file (or nothing)
        self.ignore_range = False
        self.empty = False
        self.close_early = False
        self.slow_chunk = None      # bytes per piece when sending slowly
        self.slow_pause = 0.0       # seconds between pieces
        self.words = []

    def take(self, word):
        """Applies one segment without its "~"; False if it is not a known word."""
        if re.fullmatch(r"[1-5][0-9][0-9]", word):
            self.status = int(word)
        elif word == "norange":
            self.ignore_range = True
        elif word == "empty":
            self.empty = True
        elif word == "close":
            self.close_early = True
        elif word == "slow":
            self.slow_chunk, self.slow_pause = SLOW_DEFAULT_CHUNK, SLOW_DEFAULT_PAUSE_MS / 1000
        elif re.fullmatch(r"slow-[0-9]+-[0-9]+", word):
            _, chunk, pause = word.split("-")
            self.slow_chunk, self.slow_pause = max(1, int(chunk)), int(pause) / 1000
        else:
            return False
        self.words.append(word)
        return True


def split_behaviour(target):
    """Splits a request target into its behaviour and the path of the file to serve."""
    path, _, query = target.partition("?")
    behaviour = Behaviour()
    segments = path.split("/")
    # segments[0] is the empty text before the leading "/".
    index = 1
    while index < len(segments) and segments[index].startswith("~"):
        if not behaviour.take(segments[index][1:]):
            break
        index += 1
    rest = "/" + "/".join(segments[index:])
    return behaviour, rest, query


def parse_range(header, size):
    """(first, last) of a single satisfiable byte range, "unsatisfiable", or None to ignore it."""
    match = re.fullmatch(r"bytes=([0-9]*)-([0-9]*)", header.strip())
    if not match or (match.group(1) == "" and match.group(2) == ""):
        return None
    if match.group(1) == "":
        suffix = int(match.group(2))
        if suffix == 0 or size == 0:
            return "unsatisfiable"
        return max(0, size - suffix), size - 1
    first = int(match.group(1))
    last = int(match.group(2)) if match.group(2) != "" else size - 1
    if last < first:
        return None
    if first >= size:
        return "unsatisfiable"
    return first, min(last, size - 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TorvaleTestSite/1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        if self.path == PING_PATH:
            self.answer(200, {}, b"pong")
            return
        behaviour, path, _ = split_behaviour(self.path)
        body = self.read_file(path)
        range_header = self.headers.get("Range")
        status, headers = 200, {}

        if behaviour.status is not None:
            status, body = behaviour.status, body or b""
        elif body is None:
            status, body = 404, b""
        elif range_header is not None and not behaviour.ignore_range:
            span = parse_range(range_header, len(body))
            if span == "unsatisfiable":
                status, headers = 416, {"Content-Range": "bytes */%d" % len(body)}
                body = b""
            elif span is not None:
                first, last = span
                status = 206
                headers = {"Content-Range": "bytes %d-%d/%d" % (first, last, len(body))}
                body = body[first:last + 1]
        if behaviour.empty:
            body = b""

        sent = len(body) // 2 if behaviour.close_early else len(body)
        self.server.record(path, range_header, status, sent, behaviour.words,
                           self.headers.get("User-Agent"))
        self.answer(status, headers, body, behaviour, sent)

    def read_file(self, path):
        """The bytes of the served file at the URL path, or None if there is none."""
        relative = urllib.parse.unquote(path).lstrip("/")
        parts = [part for part in relative.split("/") if part not in ("", ".")]
        if not parts or ".." in parts:
            return None
        full = os.path.join(self.server.root, *parts)
        if not os.path.isfile(full):
            return None
        with open(full, "rb") as file:
            return file.read()

    def answer(self, status, headers, body, behaviour=None, sent=None):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if sent is None:
            sent = len(body)
        try:
            if behaviour is not None and behaviour.slow_chunk:
                self.send_slowly(body[:sent], behaviour.slow_chunk, behaviour.slow_pause)
            else:
                self.wfile.write(body[:sent])
            self.wfile.flush()
        except OSError:
            pass

    def send_slowly(self, body, chunk, pause):
        for start in range(0, len(body), chunk):
            if start > 0:
                time.sleep(pause)
            self.wfile.write(body[start:start + chunk])
            self.wfile.flush()


class Site(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, state):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = os.path.join(state, "root")
        self.log_path = os.path.join(state, "log")
        self.log_lock = threading.Lock()

    def record(self, path, range_header, status, sent, words, user_agent):
        # Written before the answer, so a client that has its answer always finds the line.
        line = "\t".join([path, range_header or "-", str(status), str(sent),
                          ",".join(words) or "-", user_agent or "-"])
        with self.log_lock, open(self.log_path, "a", encoding="utf-8", newline="\n") as log:
            log.write(line + "\n")


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as file:
        file.write(text)
    os.replace(temporary, path)


def serve(state):
    site = Site(state)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=site.shutdown).start())
    write_atomically(os.path.join(state, "pid"), "%d\n" % os.getpid())
    write_atomically(os.path.join(state, "url"), "http://127.0.0.1:%d/\n" % site.server_address[1])
    site.serve_forever(poll_interval=0.2)
    site.server_close()


def read_pid(state):
    try:
        with open(os.path.join(state, "pid"), encoding="utf-8") as file:
            return int(file.read().strip())
    except (OSError, ValueError):
        return None


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def stop(state):
    pid = read_pid(state)
    if pid is not None and alive(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if alive(pid):
            os.kill(pid, signal.SIGKILL)
    for name in ("pid", "url"):
        try:
            os.remove(os.path.join(state, name))
        except FileNotFoundError:
            pass
    return 0


def answers(state):
    try:
        with open(os.path.join(state, "url"), encoding="utf-8") as file:
            url = file.read().strip()
        with urllib.request.urlopen(url.rstrip("/") + PING_PATH, timeout=2) as response:
            return response.status == 200 and response.read() == b"pong"
    except (OSError, ValueError):
        return False


def daemonise(state):
    """Runs `serve` in a grandchild detached from the caller's session and output."""
    if os.fork() != 0:
        return
    os.setsid()
    if os.fork() != 0:
        os._exit(0)
    errors = os.open(os.path.join(state, "errors"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    nothing = os.open(os.devnull, os.O_RDONLY)
    os.dup2(nothing, 0)
    os.dup2(errors, 1)
    os.dup2(errors, 2)
    try:
        serve(state)
    finally:
        os._exit(0)


def start(state):
    os.makedirs(os.path.join(state, "root"), exist_ok=True)
    stop(state)
    # A fresh log for each run, so counts never include an earlier run's requests.
    open(os.path.join(state, "log"), "w").close()
    daemonise(state)
    deadline = time.monotonic() + START_WAIT_SECONDS
    while time.monotonic() < deadline:
        if answers(state):
            return 0
        time.sleep(0.05)
    print("test site did not answer; see " + os.path.join(state, "errors"), file=sys.stderr)
    stop(state)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["start", "stop", "serve"])
    parser.add_argument("--state", required=True, help="folder of the site's state")
    arguments = parser.parse_args()
    state = os.path.abspath(arguments.state)
    os.makedirs(state, exist_ok=True)
    if arguments.command == "start":
        return start(state)
    if arguments.command == "stop":
        return stop(state)
    os.makedirs(os.path.join(state, "root"), exist_ok=True)
    serve(state)
    return 0


if __name__ == "__main__":
    sys.exit(main())
