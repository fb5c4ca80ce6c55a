#!/usr/bin/env python3
"""An X server of a window test's own.

    x_server.py WIDTHxHEIGHT -- COMMAND ARGS...

runs COMMAND on an Xvfb of that screen size (DISPLAY set), ends the server
after it and exits with COMMAND's status. The server never resets: a reset
when the last client leaves (a test closing its window, a program that
ends) refuses a client that connects meanwhile, "Failed to open display",
and forgets the resources a test set. The server picks its display number
itself (-displayfd): it takes the first number whose sockets it can bind, so
window tests running side by side, another checkout's test run or a chroot
that shares the host's abstract X sockets never land on one display, as two
`xvfb-run -a` that read the same free number can."""

import contextlib
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

START_LIMIT = 60  # seconds; Xvfb starts in well under one on a quiet machine


@contextlib.contextmanager
def own_display(size):
    """Starts Xvfb with a WIDTHxHEIGHT screen; yields its display (":N")."""
    read_end, write_end = os.pipe()
    log = tempfile.TemporaryFile()
    args = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24", "-nolisten", "tcp", "-noreset"]
    server = subprocess.Popen(args, pass_fds=(write_end,),
                              stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(write_end)
    try:
        number = read_display_number(read_end)
        if number is None:
            log.seek(0)
            raise RuntimeError("Xvfb did not start:\n" + log.read().decode(errors="replace")[-3000:])
        yield ":" + number
    finally:
        os.close(read_end)
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        log.close()


def read_display_number(fd):
    """The number Xvfb writes once it takes connections; None if it ended
    (or took too long) first."""
    text, end = b"", time.monotonic() + START_LIMIT
    while not text.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 16)
        if not chunk:
            return None
        text += chunk
    number = text.strip().decode()
    return number if number.isdigit() else None


def main():
    args = sys.argv[1:]
    if "--" not in args or args.index("--") != 1 or args[-1] == "--":
        print(__doc__, file=sys.stderr)
        return 2
    size, command = args[0], args[2:]
    # Ended from outside, the test takes its server along.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    with own_display(size) as display:
        return subprocess.run(command, env=dict(os.environ, DISPLAY=display)).returncode


if __name__ == "__main__":
    sys.exit(main())
