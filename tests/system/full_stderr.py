#!/usr/bin/env python3
"""Runs a command whose standard error is a pipe that nobody reads and that is already full,
as a paused terminal or a pager that has stopped reading leaves it: the command's first write
there blocks for good.

    full_stderr.py COMMAND [ARG...]

The pipe's read end stays open in the command, unread, so that a write neither fails nor
raises SIGPIPE; what this script itself says goes to its own standard error until the exec.
"""
import os
import sys

read_end, write_end = os.pipe()
os.set_blocking(write_end, False)
for chunk in (4096, 1):
    try:
        while True:
            os.write(write_end, b"x" * chunk)
    except BlockingIOError:
        pass
os.set_blocking(write_end, True)
os.set_inheritable(read_end, True)
os.dup2(write_end, 2)
os.close(write_end)
os.execvp(sys.argv[1], sys.argv[1:])
