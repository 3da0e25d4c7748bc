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
import email.utils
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
STALL_PAUSE_MS = 100
SEND_PIECE = 1024 * 1024
# An endless body stops here at the latest, so that a client that never stops reading cannot keep
# a thread of the site busy for ever.
ENDLESS_MOST = 1024 * 1024 * 1024


class Behaviour:
    """What the "~" segments of one request ask for."""

    def __init__(self):
        self.status = None          # answer with this status and the whole file (or nothing)
        self.ignore_range = False
        self.empty = False
        self.moved = False
        self.close_early = False
        self.no_length = False      # no Content-Length: the body ends when the connection closes
        self.endless = False        # after the body, filler bytes until the client goes away
        self.huge_length = False    # announces a Content-Length of 10^12 and sends an endless body
        self.slow_chunk = None      # bytes per piece when sending slowly
        self.slow_pause = 0.0       # seconds between pieces
        self.stall = False          # half the body, then a byte every STALL_PAUSE_MS
        self.retry_after = None     # the Retry-After header's text
        self.only = None            # the words apply only to a file of this name
        self.counted = []           # (word, times): the word applies to the first `times` requests
        self.cut_at = None          # the body stops before this byte of the file, then the site closes
        self.range_wrong = False    # a 206 body has its first byte changed
        self.keep = False           # the connection stays open for the client's next request
        self.validators = False     # ETag and Last-Modified sent, and 304 answered as nginx does
        self.html = False           # served as a web page (Content-Type text/html), whatever it holds
        self.words = []

    def take(self, word):
        """Applies one segment without its "~"; False if it is not a known word."""
        counted = re.fullmatch(r"([1-5][0-9][0-9]|close|stall)x([0-9]+)", word)
        if counted:
            self.counted.append((counted.group(1), int(counted.group(2))))
            self.words.append(word)
            return True
        if re.fullmatch(r"after-[^/]+", word):
            self.retry_after = urllib.parse.unquote(word[len("after-"):])
        elif word.startswith("only="):
            self.only = word[len("only="):]
        elif word == "stall":
            self.stall = True
        elif re.fullmatch(r"[1-5][0-9][0-9]", word):
            self.status = int(word)
        elif word == "norange":
            self.ignore_range = True
        elif word == "empty":
            self.empty = True
        elif word == "close":
            self.close_early = True
        elif word == "nolength":
            self.no_length = True
        elif word == "endless":
            self.no_length = self.endless = True
        elif word == "hugelength":
            self.endless = self.huge_length = True
        elif re.fullmatch(r"cutat-[0-9]+", word):
            self.cut_at = int(word.split("-")[1])
        elif word == "rangewrong":
            self.range_wrong = True
        elif word == "moved":
            self.moved = True
        elif word == "keep":
            self.keep = True
        elif word == "validators":
            self.validators = True
        elif word == "html":
            self.html = True
        elif word == "slow":
            self.slow_chunk, self.slow_pause = SLOW_DEFAULT_CHUNK, SLOW_DEFAULT_PAUSE_MS / 1000
        elif re.fullmatch(r"slow-[0-9]+-[0-9]+", word):
            _, chunk, pause = word.split("-")
            self.slow_chunk, self.slow_pause = max(1, int(chunk)), int(pause) / 1000
        else:
            return False
        self.words.append(word)
        return True


def validators_of(file, size, request_headers):
    """nginx's validators of a file (its ETag made of the whole seconds of its last write and its
    size), and whether the request's conditions say the client holds that version."""
    seconds = int(os.stat(file).st_mtime)
    etag = '"%x-%x"' % (seconds, size)
    last_modified = email.utils.formatdate(seconds, usegmt=True)
    asked_tag = request_headers.get("If-None-Match")
    asked_since = request_headers.get("If-Modified-Since")
    if asked_tag is not None:
        unchanged = asked_tag == etag
    elif asked_since is not None:
        unchanged = asked_since == last_modified
    else:
        unchanged = False
    return {"ETag": etag, "Last-Modified": last_modified}, unchanged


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

    def setup(self):
        super().setup()
        # One handler serves one connection: its number tells which requests shared one.
        self.connection_number = self.server.next_connection()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        if self.path == PING_PATH:
            self.answer(200, {}, Body.of(b"pong"))
            return
        behaviour, path, _ = split_behaviour(self.path)
        range_header = self.headers.get("Range")
        user_agent = self.headers.get("User-Agent")
        if behaviour.only is not None and path.rsplit("/", 1)[-1] != behaviour.only:
            words = behaviour.words
            behaviour = Behaviour()
            behaviour.words = words
        self.apply_counted(behaviour, path, range_header)

        if behaviour.moved:
            # Sends the client on to the same request without this word.
            target = self.path.replace("/~moved", "", 1)
            self.server.record(path, range_header, 302, 0, behaviour.words, user_agent, self.connection_number)
            self.answer(302, {"Location": target}, Body.of(b""))
            return

        file = self.served_file(path)
        size = os.path.getsize(file) if file else 0
        body = Body(file, 0, size)
        status, headers = 200, {}
        if behaviour.status is not None:
            status = behaviour.status
        elif file is None:
            status = 404
        elif range_header is not None and not behaviour.ignore_range:
            span = parse_range(range_header, size)
            if span == "unsatisfiable":
                status, headers = 416, {"Content-Range": "bytes */%d" % size}
                body = Body.of(b"")
            elif span is not None:
                first, last = span
                status = 206
                headers = {"Content-Range": "bytes %d-%d/%d" % (first, last, size)}
                body = Body(file, first, last + 1 - first)
        if behaviour.validators and status == 200 and file is not None:
            headers, unchanged = validators_of(file, size, self.headers)
            if unchanged:
                status, body = 304, Body.of(b"")
        if behaviour.empty:
            body = Body.of(b"")
        if behaviour.range_wrong and status == 206:
            body.flip_first = True

        sent = body.length // 2 if behaviour.close_early or behaviour.stall else body.length
        if behaviour.cut_at is not None:
            sent = max(0, min(sent, behaviour.cut_at - body.offset))
        self.server.record(path, range_header, status, sent, behaviour.words, user_agent,
                           self.connection_number)
        self.answer(status, headers, body, behaviour, sent)

    def apply_counted(self, behaviour, path, range_header):
        """Applies each counted word while this request (its path and words, where its range
        ends, and the file's version) has been asked no more than the word's times: a range
        resumed from a later first byte counts as the same request, and so does "bytes=N-" of a
        whole file (both run to the file's end)."""
        file = self.served_file(path)
        version = os.stat(file).st_mtime_ns if file else 0
        range_end = range_header.rpartition("-")[2] if range_header else ""
        for word, times in behaviour.counted:
            key = (self.path, range_end, version, word)
            if self.server.count(key) <= times:
                words = behaviour.words
                behaviour.take(word)
                behaviour.words = words

    def served_file(self, path):
        """The served file at the URL path, or None if there is none."""
        relative = urllib.parse.unquote(path).lstrip("/")
        parts = [part for part in relative.split("/") if part not in ("", ".")]
        if not parts or ".." in parts:
            return None
        full = os.path.join(self.server.root, *parts)
        return full if os.path.isfile(full) else None

    def answer(self, status, headers, body, behaviour=None, sent=None):
        """Sends the head announcing the whole body, then `sent` bytes of it."""
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        html = behaviour is not None and behaviour.html
        self.send_header("Content-Type", "text/html; charset=utf-8" if html else "application/octet-stream")
        if behaviour is not None and behaviour.huge_length:
            self.send_header("Content-Length", str(10**12))
        elif behaviour is None or not behaviour.no_length:
            self.send_header("Content-Length", str(body.length))
        if behaviour is not None and behaviour.retry_after is not None:
            self.send_header("Retry-After", behaviour.retry_after)
        # Only a whole answer of known length can leave the connection open for another.
        keep = (behaviour is not None and behaviour.keep and sent == body.length and not behaviour.no_length
                and not behaviour.huge_length and not behaviour.stall)
        if not keep:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = not keep
        slow = behaviour is not None and behaviour.slow_chunk
        piece = behaviour.slow_chunk if slow else SEND_PIECE
        try:
            for index, data in enumerate(body.pieces(body.length if sent is None else sent, piece)):
                if slow and index > 0:
                    time.sleep(behaviour.slow_pause)
                self.wfile.write(data)
                if slow:
                    self.wfile.flush()
            if behaviour is not None and behaviour.stall:
                self.wfile.flush()
                self.drip(body, sent)
            if behaviour is not None and behaviour.endless:
                filler = b"\0" * min(piece, 65536)
                for _ in range(ENDLESS_MOST // len(filler)):
                    if slow:
                        time.sleep(behaviour.slow_pause)
                    self.wfile.write(filler)
            self.wfile.flush()
        except OSError:
            pass


    def drip(self, body, sent):
        """The rest of the body after `sent` bytes, one byte every STALL_PAUSE_MS, until the client
        goes away or the body ends."""
        rest = Body(body.file, body.offset + sent, body.length - sent,
                    None if body.data is None else body.data[sent:])
        for data in rest.pieces(rest.length, 1):
            time.sleep(STALL_PAUSE_MS / 1000)
            self.wfile.write(data)
            self.wfile.flush()


class Body:
    """`length` bytes of a served file from `offset`, read only while they are sent."""

    def __init__(self, file, offset, length, data=None):
        self.file, self.offset, self.length, self.data = file, offset, length, data
        self.flip_first = False

    def pieces(self, count, piece):
        for index, data in enumerate(self.unchanged_pieces(count, piece)):
            if index == 0 and self.flip_first and data:
                data = bytes([data[0] ^ 0xFF]) + data[1:]
            yield data

    @staticmethod
    def of(data):
        return Body(None, 0, len(data), data)

    def unchanged_pieces(self, count, piece):
        if self.data is not None:
            for start in range(0, count, piece):
                yield self.data[start:min(count, start + piece)]
            return
        if self.file is None or count == 0:
            return
        with open(self.file, "rb") as file:
            file.seek(self.offset)
            left = count
            while left > 0:
                data = file.read(min(piece, left))
                if not data:
                    return
                left -= len(data)
                yield data


class Site(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, state):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = os.path.join(state, "root")
        self.log_path = os.path.join(state, "log")
        self.log_lock = threading.Lock()
        self.counts = {}
        self.count_lock = threading.Lock()
        self.connections = 0

    def count(self, key):
        """How often `key` has been asked, this time included."""
        with self.count_lock:
            self.counts[key] = self.counts.get(key, 0) + 1
            return self.counts[key]

    def next_connection(self):
        with self.count_lock:
            self.connections += 1
            return self.connections

    def record(self, path, range_header, status, sent, words, user_agent, connection):
        # Written before the answer, so a client that has its answer always finds the line.
        line = "\t".join([path, range_header or "-", str(status), str(sent),
                          ",".join(words) or "-", user_agent or "-", str(connection)])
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
    # An ended server stays a zombie until its adopter reaps it, which may take a while.
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8") as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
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
