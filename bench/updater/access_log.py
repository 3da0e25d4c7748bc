#!/usr/bin/env python3
"""Sums nginx's benchmark access log: access_log.py LOG [PATH-PART] -> "REQUESTS BYTES".

Counts the requests whose URI holds PATH-PART (all when omitted) and the body bytes sent for them."""
import sys

requests = 0
sent = 0
part = sys.argv[2] if len(sys.argv) > 2 else ""
with open(sys.argv[1]) as log:
    for line in log:
        fields = line.rstrip("\n").split("\t")
        if len(fields) >= 3 and part in fields[0]:
            requests += 1
            sent += int(fields[2])
print(requests, sent)
