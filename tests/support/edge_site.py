"""A site behind a caching edge, on loopback: an origin nginx serving a published site folder with
the cache lifetimes tools/release/README.md recommends, and an edge nginx in front caching by them
(proxy_cache, the pack's ranges in slices), each from a configuration of its own in a temporary
folder; and the builds, publications and torvale-sync runs the edge tests share.

A script imports it after putting tests/support on its path (see end_to_end.py)."""

import hashlib
import json
import os
import random
import socket
import subprocess
import time
import urllib.request

from end_to_end import Failure, check, wait_until

# What the README asks a CDN's origin to send, by path below the site's root.
IMMUTABLE = "public, max-age=31536000, immutable"
SHORT = "max-age=60"
LIFETIMES = [
    ("/play/releases/files/", IMMUTABLE),
    ("/play/releases/manifests/", IMMUTABLE),
    ("= /play/releases/manifest.json", SHORT),
    ("= /play/releases/manifest.json.sig", SHORT),
    ("/play/api/", SHORT),
]

# The edge keeps the files in slices of this size: the pack's ranges cross slice borders.
SLICE = 64 * 1024

# One line per request: the address asked for, status, body bytes, Range, the edge's cache status.
LOG_FORMAT = ("log_format edge '$request_uri\\t$status\\t$body_bytes_sent\\t$http_range\\t$upstream_cache_status"
              "\\t$request_time\\t$msec';")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Nginx:
    """One nginx of our own in `folder`/`name`, listening on a free loopback port; `http` is the
    body of its http block, with @PORT@ and @FOLDER@ filled in."""

    def __init__(self, folder, name, http, workers=1):
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder)
        self.port = free_port()
        f = self.folder
        # As root (CI), workers would run as nobody and could not read the temporary folders.
        user = "user root;" if os.geteuid() == 0 else ""
        temp_paths = "".join("%s_temp_path %s/%s;" % (kind, f, kind)
                             for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        conf = f"""daemon off;
master_process on;
worker_processes {workers};
worker_rlimit_nofile 8192;
{user}
pid {f}/nginx.pid;
error_log {f}/error.log warn;
events {{ worker_connections 4096; }}
http {{
  default_type application/octet-stream;
  {temp_paths}
  {LOG_FORMAT}
  access_log {f}/access.log edge;
  {http.replace('@PORT@', str(self.port)).replace('@FOLDER@', f)}
}}
"""
        self.conf = os.path.join(f, "nginx.conf")
        with open(self.conf, "w") as out:
            out.write(conf)
        self.process = subprocess.Popen(["nginx", "-e", f + "/error.log", "-c", self.conf],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(name + " to answer", lambda: self.process.poll() is not None or answers(self.port), 10)
            check(self.process.poll() is None, name + " did not start: " + self.errors())
        except Failure:
            self.stop()
            raise

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def errors(self):
        try:
            with open(os.path.join(self.folder, "error.log")) as log:
                return log.read()[-2000:]
        except OSError:
            return ""

    def log(self):
        """Every request so far: dicts of uri, status, bytes, range, cache."""
        lines = []
        try:
            with open(os.path.join(self.folder, "access.log")) as log:
                for line in log:
                    uri, status, sent, ranges, cache, took, at = (line.rstrip("\n").split("\t") + ["0"] * 7)[:7]
                    lines.append({"uri": uri, "status": int(status), "bytes": int(sent),
                                  "range": "" if ranges == "-" else ranges, "cache": cache,
                                  "seconds": float(took), "at": float(at)})
        except OSError:
            pass
        return lines

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()  # the master's fast shutdown takes its workers along
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def busy_answers(share):
    """A share (per cent) of requests, drawn by their request id, answered 503 with Retry-After: 1:
    (the map of the http block, the statement opening each location)."""
    if not share:
        return "", ""
    return ('split_clients "${request_id}" $busy { %d%% 1; * 0; }' % share,
            "if ($busy) { add_header Retry-After 1 always; return 503; }")


def origin_http(site, busy_share=0, files_rate=None):
    """The origin's http block: `site` served with the README's lifetimes; `busy_share` per cent of
    requests turned away; `files_rate` slows the stored files."""
    busy, refuse = busy_answers(busy_share)
    blocks = []
    for where, lifetime in LIFETIMES:
        rate = "limit_rate %s;" % files_rate if files_rate and "files" in where else ""
        blocks.append('location %s { %s %s add_header Cache-Control "%s"; }' % (where, refuse, rate, lifetime))
    blocks.append("location / { %s }" % refuse)
    return "%s server { listen 127.0.0.1:@PORT@; root %s; %s }" % (busy, site, " ".join(blocks))


def edge_http(origin_port, busy_share=0):
    """The edge's http block: everything proxied to the origin and cached by its Cache-Control;
    the stored files in slices (ranges fetched and kept slice by slice); one fetch of a missing
    entry at a time (proxy_cache_lock), as CDNs collapse a crowd's misses; `busy_share` per cent of
    requests turned away, as by an overloaded edge. A leading /pN segment (a player's number) is
    dropped before the cache key, so players share the cache but stay apart in the log."""
    busy, refuse = busy_answers(busy_share)
    common = ("%s rewrite ^/p\\d+(/.*)$ $1 break; proxy_pass http://127.0.0.1:%d; proxy_cache edge; "
              "proxy_cache_lock on; proxy_cache_lock_timeout 60s; proxy_cache_lock_age 60s; "
              "proxy_http_version 1.1;" % (refuse, origin_port))
    return ("%s proxy_cache_path @FOLDER@/cache levels=1:2 keys_zone=edge:10m max_size=1g inactive=1d "
            "use_temp_path=off; "
            "server { listen 127.0.0.1:@PORT@; "
            "location ~ ^(/p\\d+)?/play/releases/files/ { %s slice %d; "
            "proxy_cache_key $uri$slice_range; proxy_set_header Range $slice_range; } "
            "location / { %s proxy_cache_key $uri; } }" % (busy, common, SLICE, common))


def purge(edge, *paths):
    """Takes the entries of `paths` (whole, not sliced) out of the edge's cache, as a CDN's purge
    does: nginx misses an entry whose file is gone."""
    for path in paths:
        key = hashlib.md5(path.encode()).hexdigest()
        entry = os.path.join(edge.folder, "cache", key[-1], key[-3:-1], key)
        if os.path.exists(entry):
            os.remove(entry)


def fetch(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read()


# --- releases ----------------------------------------------------------------------------------------

def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


class Tools:
    def __init__(self, sync, release, pack, keys):
        self.sync = sync
        self.release = release
        self.pack = pack
        self.private_key = os.path.join(keys, "test-only-a.private.pem")
        self.public_key = os.path.join(keys, "test-only-a.public.pem")

    def build(self, folder, version, files, sheets):
        """A build folder: the game, `files` (name: bytes) and a pack of `sheets` (a list of bytes)."""
        os.makedirs(folder)
        with open(os.path.join(folder, "torvale3d.exe"), "wb") as out:
            out.write(b"the game " + version.encode())
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        sheet_files = []
        for number, data in enumerate(sheets):
            path = os.path.join(folder + "-sheets", "sheet-%04d.png" % number)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(data)
            sheet_files.append(path)
        done = subprocess.run([self.pack, os.path.join(folder, "pictures.tpak"), *sheet_files],
                              capture_output=True, text=True)
        check(done.returncode == 0, "torvale-pack failed: " + done.stderr)
        return folder

    def publish(self, build, site, version):
        """Publishes `build` signed; returns the release as {name: sha256} of what a player ends with."""
        done = subprocess.run([self.release, "--build=" + build, "--site=" + site, "--version=" + version,
                               "--key=" + self.private_key, "--expires=30", "--new-key"],
                              capture_output=True, text=True)
        check(done.returncode == 0, "torvale-release failed: " + done.stdout + done.stderr)
        return whole_files(build)

    def sync_command(self, url, game, timeout=60):
        return [self.sync, "--site=" + url, "--game=" + game, "--key=" + self.public_key,
                "--timeout=%d" % timeout]


def whole_files(folder):
    """The game's files in `folder` and their digests; the launcher's own "torvale.*" files (its lock,
    its record of proven files, the copies it keeps of the site's texts) are no part of the game."""
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in os.listdir(folder) if not name.startswith("torvale.")}


def release_of(game, releases):
    """The name of the release `game` holds whole (every file of it with its bytes), or None."""
    held = whole_files(game)
    for name, files in releases.items():
        if all(held.get(f) == digest for f, digest in files.items()):
            return name
    return None


def manifest_of(site):
    with open(os.path.join(site, "play", "releases", "manifest.json")) as text:
        return json.load(text)


def run_players(commands, seconds):
    """Starts every command at once; returns (exit code, output) of each, killing those still
    running after `seconds` (their exit code is then None)."""
    players = [subprocess.Popen(c, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
               for c in commands]
    deadline = time.monotonic() + seconds
    results = []
    for player in players:
        try:
            output, _ = player.communicate(timeout=max(0.1, deadline - time.monotonic()))
            results.append((player.returncode, output))
        except subprocess.TimeoutExpired:
            player.kill()
            output, _ = player.communicate()
            results.append((None, output))
    return results
