#!/usr/bin/env python3
"""A print server that has stalled: it accepts every connection and never answers, or, given
"full", accepts none at all, its queue of connections waiting to be accepted full (on a
socket path).

    stalled_server.py ADDRESS LIFETIME_S [full]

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
full = len(sys.argv) > 3 and sys.argv[3] == "full"
if address.startswith("/"):
    if os.path.exists(address):
        os.unlink(address)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(address)
else:
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(address)))
server.listen(0 if full else 64)
held = []
if full:
    # Connections of its own fill the queue: a client's connect then never completes.
    while True:
        filler = socket.socket(server.family, socket.SOCK_STREAM)
        filler.setblocking(False)
        try:
            filler.connect(address if address.startswith("/") else ("127.0.0.1", int(address)))
        except (BlockingIOError, InterruptedError):
            filler.close()
            break
        held.append(filler)
    held.append(server)
    server = None
print("ready", flush=True)
end = time.monotonic() + lifetime
if server is None:
    time.sleep(lifetime)
while (left := end - time.monotonic()) > 0:
    if select.select([server], [], [], left)[0]:
        held.append(server.accept()[0])
        print(f"accept {time.monotonic():.3f}", flush=True)
