#!/usr/bin/env python3
"""An X display that breaks: a proxy in front of an X server that passes every connection on
until its clients have sent K bytes in all, then drops every connection or stops passing
anything on.

    display_proxy.py PORT X_SOCKET drop|stall|pass K LIFETIME_S

It listens on 127.0.0.1:PORT (the display 127.0.0.1:PORT-6000) and connects each client to
the X server's socket X_SOCKET. "drop" closes every connection at the K-th byte, and each
later one at once; "stall" holds them all open and passes nothing more on, either way, reading
nothing; "pass" only counts. It prints "ready" once it listens, "connection at N" for each
connection passed on, "cut" at the K-th byte and "sent N" each time the clients' total moves on
by a step; it ends by itself after LIFETIME_S seconds.
"""
import select
import socket
import sys
import time

port, x_socket, mode, limit, lifetime = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(16)
print("ready", flush=True)

peer = {}  # each socket to the one it passes data to
sent = 0
cut = False
end = time.monotonic() + lifetime


def close_all():
    for s in list(peer):
        s.close()
    peer.clear()


while (left := end - time.monotonic()) > 0:
    readable = [server] + ([] if cut and mode == "stall" else list(peer))
    ready = select.select(readable, [], [], left)[0]
    for s in ready:
        if s is server:
            client = server.accept()[0]
            if cut and mode == "drop":
                client.close()
            elif cut:
                peer[client] = None  # held open, never answered
            else:
                upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                upstream.connect(x_socket)
                peer[client], peer[upstream] = upstream, client
                print(f"connection at {sent}", flush=True)
            continue
        if s not in peer or peer[s] is None:
            continue
        data = s.recv(65536)
        if not data:
            other = peer.pop(s)
            peer.pop(other, None)
            s.close()
            other.close()
            continue
        from_client = s.fileno() != -1 and s.family == socket.AF_INET
        if from_client and mode != "pass" and sent + len(data) >= limit:
            peer[s].sendall(data[: limit - sent])
            sent = limit
            cut = True
            print("cut", flush=True)
            if mode == "drop":
                close_all()
            break
        if from_client:
            before = sent
            sent += len(data)
            if sent // 1000 != before // 1000 or before < 1000:
                print(f"sent {sent}", flush=True)
        peer[s].sendall(data)
close_all()
