"""Debian's squid as a proxy that asks for a login (Basic, a password file made with htpasswd), on
a free loopback port, from a configuration of its own in a folder of its own; the test starts it
and stops it. Run as root, squid drops to the user "proxy", which must be able to write its folder.

A script imports it after putting tests/support on its path (see end_to_end.py)."""

import os
import pwd
import subprocess

from edge_site import answers, free_port
from end_to_end import check, wait_until

HELPER = "/usr/lib/squid/basic_ncsa_auth"


class Squid:
    def __init__(self, folder, user, password):
        self.folder = folder
        os.makedirs(folder)
        self.port = free_port()
        passwords = os.path.join(folder, "passwords")
        made = subprocess.run(["htpasswd", "-b", "-c", passwords, user, password], capture_output=True, text=True)
        check(made.returncode == 0, "htpasswd failed: " + made.stderr)
        f = folder
        conf = f"""http_port 127.0.0.1:{self.port}
pid_filename {f}/squid.pid
cache_log {f}/cache.log
access_log stdio:{f}/access.log
cache_store_log none
coredump_dir {f}
netdb_filename none
pinger_enable off
cache deny all
shutdown_lifetime 0 seconds
auth_param basic program {HELPER} {passwords}
auth_param basic realm torvale-test
acl login proxy_auth REQUIRED
http_access allow login
http_access deny all
"""
        with open(os.path.join(folder, "squid.conf"), "w") as out:
            out.write(conf)
        if os.geteuid() == 0:
            proxy = pwd.getpwnam("proxy")
            for name in os.listdir(folder) + [""]:
                os.chown(os.path.join(folder, name), proxy.pw_uid, proxy.pw_gid)
        self.process = subprocess.Popen(["squid", "-N", "-f", os.path.join(folder, "squid.conf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until("squid to answer", lambda: self.process.poll() is not None or answers(self.port), 15)
            check(self.process.poll() is None, "squid did not start: " + self.errors())
        except Exception:
            self.stop()
            raise

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def errors(self):
        try:
            with open(os.path.join(self.folder, "cache.log")) as log:
                return log.read()[-2000:]
        except OSError:
            return ""

    def log(self):
        """Every request so far: (status, address) pairs, e.g. (407, "http://127.0.0.1:80/x")."""
        lines = []
        try:
            with open(os.path.join(self.folder, "access.log")) as log:
                for line in log:
                    fields = line.split()
                    if len(fields) >= 7:
                        lines.append((int(fields[3].split("/")[1]), fields[6]))
        except OSError:
            pass
        return lines

    def timed_log(self):
        """The same, with when squid finished each: (seconds since 1970, status, address)."""
        lines = []
        try:
            with open(os.path.join(self.folder, "access.log")) as log:
                for line in log:
                    fields = line.split()
                    if len(fields) >= 7:
                        lines.append((float(fields[0]), int(fields[3].split("/")[1]), fields[6]))
        except OSError:
            pass
        return lines

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
