#!/usr/bin/env python3
"""A print server that has stalled: it accepts every connection and never answers.

    stalled_server.py ADDRESS LIFETIME_S

ADDRESS is a socket path (as CUPS_SERVER may name one) or a port on 127.0.0.1. The server
reads nothing, so the kernel's buffers fill as a stopped server's would, and it ends by
itself after LIFETIME_S seconds. It prints "ready" once it listens, then "accept T" for each
connection, T in seconds on the monotonic clock.
"""
import os
import select
import socket
import sys
import time

address, lifetime = sys.argv[1], float(sys.argv[2])
if address.startswith("/"):
    if os.path.exists(address):
        os.unlink(address)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(address)
else:
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(address)))
server.listen(64)
print("ready", flush=True)
held = []
end = time.monotonic() + lifetime
while (left := end - time.monotonic()) > 0:
    if select.select([server], [], [], left)[0]:
        held.append(server.accept()[0])
        print(f"accept {time.monotonic():.3f}", flush=True)
