#!/usr/bin/env python3
"""The real program on an X server (run under x_server.py): it is started as a
user would start it, its window is photographed and checked, and it is closed
with a click on its own close button.

    program_window_test.py RUNNER PROGRAM LOCK_HOLDER OUTDIR

RUNNER is "" for the Linux build and "wine" for the Windows one. Screenshots
stay in OUTDIR as program-<case>.png.

On Linux the data folder lives in a folder of the test's own: as root (whose
data folder is in /var/lib) in a mount namespace with a fresh /var/lib, else
under XDG_STATE_HOME. Under Wine it is the prefix's ProgramData, judged by
the Wine stand-in of the test build."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from wine_prefix import drop_wine_prefix, own_wine_prefix
from x_screen import light, near, program_window, screen_shot, window_geometry, xdotool

RUNNER, PROGRAM, LOCK_HOLDER, OUTDIR = sys.argv[1:5]
WINE = RUNNER == "wine"
WIDTH, HEIGHT = 1280, 800
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


BACKGROUND = (0x09, 0x0C, 0x0E)
OUTLINE = (0x39, 0x44, 0x4A)
BAR_LINE = (0x23, 0x2B, 0x30)
RED = (0xEF, 0x44, 0x44)


def frame_problems(shot):
    """What the window frame misses in the shot, as texts."""
    problems = []
    total = 0
    off = 0
    # Below the sign-in form and the "Launch blocked" card: nothing but felt.
    for y in range(620, 780, 7):
        for x in range(40, 1240, 7):
            total += 1
            off += not near(BACKGROUND, 14)(shot.pixel(x, y))
    if off:
        problems.append(f"{off} of {total} pixels of the empty area are not the #090C0E background")
    for x, y in ((0, 400), (WIDTH - 1, 400), (640, HEIGHT - 1)):
        if not near(OUTLINE, 8)(shot.pixel(x, y)):
            problems.append(f"no #39444A outline at ({x}, {y}): {shot.pixel(x, y)}")
    if not near(BAR_LINE, 8)(shot.pixel(300, 47)):
        problems.append(f"no #232B30 title bar line at (300, 47): {shot.pixel(300, 47)}")
    if shot.count(624, 8, 656, 40, light) < 60:
        problems.append("no icon in the middle of the title bar")
    for name, x in (("close", 1254), ("maximise", 1202), ("minimise", 1150)):
        if shot.count(x - 8, 16, x + 8, 32, lambda p: min(p) >= 0x80) < 6:
            problems.append(f"no {name} glyph")
    return problems


def blocked_problems(shot):
    problems = []
    if shot.count(16, 60, WIDTH - 16, 260, near(RED, 12)) < 400:
        problems.append("no red frame around the card")
    if shot.count(36, 90, 300, 130, light) < 80:
        problems.append("no heading in the card")
    return problems


PRIMARY_FILL = (0xD3, 0xD4, 0xCA)


def sign_in_problems(shot):
    red = shot.count(0, 48, WIDTH, HEIGHT, near(RED, 12), step=2)
    problems = [f"{red} red pixels on the sign-in screen"] if red else []
    # The form's "Sign in" button, filled with the primary colour.
    if shot.count(290, 525, 420, 585, near(PRIMARY_FILL, 10), step=2) < 500:
        problems.append("no primary \"Sign in\" button under the form")
    return problems


class Program:
    """The program started in an environment of its own."""

    def __init__(self, name, setup="", env=None):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix=f"halvex-{name}-")
        environment = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")  # no keyring
        environment.update(env or {})
        # Under Wine the program runs in the test's own prefix (own_wine_prefix),
        # whose desktop belongs to this test's display.
        command = [RUNNER, PROGRAM] if WINE else [PROGRAM]
        if not WINE:
            # The data folder, and the lock holder beside it, in this test's
            # own state folder.
            if os.geteuid() == 0:
                state = "/var/lib"
                prefix = "mount -t tmpfs -o mode=755 none /var/lib && "
                wrap = ["unshare", "-m"]
            else:
                state = os.path.join(self.dir, "state")
                os.makedirs(state)
                environment["XDG_STATE_HOME"] = state
                prefix, wrap = "", []
            script = prefix + setup.replace("$STATE", state) + 'exec "$@"'
            command = wrap + ["sh", "-c", script, "sh"] + command
        self.out = open(os.path.join(self.dir, "out"), "w+b")
        self.err = open(os.path.join(self.dir, "err"), "w+b")
        self.process = subprocess.Popen(command, env=environment, stdout=self.out, stderr=self.err,
                                        stdin=subprocess.DEVNULL)
        self.window = None

    def find_window(self, limit=90):
        end = time.monotonic() + limit
        while time.monotonic() < end and self.process.poll() is None:
            self.window = program_window()
            if self.window:
                return True
            time.sleep(0.3)
        return False

    def geometry(self):
        return window_geometry(self.window)

    def shot(self):
        g = self.geometry()
        return screen_shot((g["X"], g["Y"]))

    def settled_shot(self, checks, limit=30):
        """The first shot that passes the checks, else the last one taken."""
        end = time.monotonic() + limit
        while True:
            shot = self.shot()
            problems = [p for c in checks for p in c(shot)]
            if not problems or time.monotonic() > end:
                return shot, problems
            time.sleep(0.5)

    def click_close(self):
        g = self.geometry()
        xdotool("mousemove", str(g["X"] + WIDTH - 26), str(g["Y"] + 24))
        time.sleep(0.3)
        xdotool("click", "1")

    def wait(self, limit=30):
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
            return None

    def output(self):
        self.out.seek(0)
        self.err.seek(0)
        return self.out.read().decode(errors="replace"), self.err.read().decode(errors="replace")

    def finish(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.out.close()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_case(name, checks, expected_stdout, setup="", env=None, during=None):
    program = Program(name, setup, env)
    try:
        if not check(program.find_window(), f"{name}: no window appeared"):
            out, err = program.output()
            failures.append(f"{name}: status {program.process.poll()}, stderr: {err[-2000:]}")
            return
        g = program.geometry()
        check((g.get("WIDTH"), g.get("HEIGHT")) == (WIDTH, HEIGHT), f"{name}: window is {g}, not {WIDTH}x{HEIGHT}")
        shot, problems = program.settled_shot(checks)
        if problems:
            problems.append(f"window {program.window} at {g}, shot {shot.ppm[:24]!r}")
        path = os.path.join(OUTDIR, f"program-{name}.png")
        shot.save(path)
        print(f"{name}: screenshot {path}")
        failures.extend(f"{name}: {p}" for p in problems)
        if during:
            during(program)
        program.click_close()
        status = program.wait()
        out, err = program.output()
        check(status == 0, f"{name}: exit status {status}, stderr: {err[-2000:]}")
        if not WINE:
            check(out == expected_stdout, f"{name}: standard output {out!r}, expected {expected_stdout!r}")
        for marker in ("Error:", "Sanitizer", "runtime error", "Segmentation"):
            check(marker not in err, f"{name}: {marker!r} on standard error: {err[-2000:]}")
    finally:
        program.finish()


class SilentBus:
    """A session bus that accepts the connection and never answers: the
    start-up task's look at the saved sign-in waits on it."""

    def __init__(self, folder):
        import socket
        import threading
        self.path = os.path.join(folder, "bus")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(4)
        self.server.settimeout(30)
        self.connections = []
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        try:
            while True:
                connection, _ = self.server.accept()
                self.connections.append(connection)
        except OSError:
            pass

    def during(self, program):
        end = time.monotonic() + 20
        while not self.connections and time.monotonic() < end:
            time.sleep(0.2)
        check(bool(self.connections), "worker: the start-up task never reached the saved sign-in")
        time.sleep(0.5)
        check(program.process.poll() is None, "worker: the program ended by itself")

    def close(self):
        self.server.close()
        for connection in self.connections:
            connection.close()


def keeps_minimum_size(program):
    """Shrunk from outside far below its minimum, the window comes back to
    960 x 600 (no window manager enforces the size hints here)."""
    for width, height in ((300, 260), (160, 120)):
        xdotool("windowsize", program.window, str(width), str(height))
        time.sleep(1.0)
        g = program.geometry()
        check(g.get("WIDTH", 0) >= 960 and g.get("HEIGHT", 0) >= 600,
              f"minimum size: resized to {width}x{height}, the window is {g.get('WIDTH')}x{g.get('HEIGHT')}")
    xdotool("windowsize", program.window, str(WIDTH), str(HEIGHT))
    end = time.monotonic() + 10
    while time.monotonic() < end and (program.geometry().get("WIDTH"), program.geometry().get("HEIGHT")) != (WIDTH, HEIGHT):
        time.sleep(0.2)


def main():
    if not WINE:
        return run_cases()
    prefix = own_wine_prefix()
    try:
        return run_cases()
    finally:
        drop_wine_prefix(prefix)


def types_a_burst(program):
    """2,000 characters typed 1 ms apart into the user-name field, then Return:
    the form answers the Return ("Enter your username and password.", in
    red) as soon as the typing ends, so every character before it was taken
    too. The toolkit's own pace, a key or two a frame, would take a minute."""
    g = program.geometry()
    xdotool("mousemove", str(g["X"] + 640), str(g["Y"] + 395))
    time.sleep(0.3)
    xdotool("click", "1")
    time.sleep(0.3)
    words = ("Ada", "lovelace", "1815", "Analytical", "ENGINE")
    text = " ".join(words[i % len(words)] for i in range(400))[:2000]
    xdotool("type", "--delay", "1", text, timeout=120)
    xdotool("key", "Return")
    end = time.monotonic() + 10
    while time.monotonic() < end:
        if program.shot().count(280, 515, 1000, 545, lambda p: p[0] > p[1] + 60 and p[0] > p[2] + 60) > 20:
            return
        time.sleep(0.2)
    program.shot().save(os.path.join(OUTDIR, "program-burst.png"))
    failures.append("burst: no answer to the Return typed after 2,000 characters")


def on_sign_in(program):
    types_a_burst(program)
    if not WINE:
        keeps_minimum_size(program)


def run_cases():
    os.makedirs(OUTDIR, exist_ok=True)
    ready = {"HALVEX_MANAGER_UPDATE_READY": "abc"}
    run_case("sign-in-" + ("windows" if WINE else "linux"), [frame_problems, sign_in_problems],
             "HALVEX_MANAGER_READY:abc\n", env=ready, during=on_sign_in)
    if WINE:
        # The sign-in case has made the data folder; another process holds
        # its mutation lock: recovery fails.
        holder = subprocess.Popen([RUNNER, LOCK_HOLDER, "C:\\ProgramData\\HalvexManager"], stdout=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, text=True)
        try:
            waiting, _, _ = select.select([holder.stdout], [], [], 60)
            said = holder.stdout.readline().strip() if waiting else ""
            if check(said == "held", f"launch-blocked-windows: the lock holder said {said!r}"):
                run_case("launch-blocked-windows", [frame_problems, blocked_problems], "", env=ready)
        finally:
            holder.kill()
            holder.wait(10)
        return finish()
    # Another process holds the mutation lock: recovery fails.
    lock_dir = tempfile.mkdtemp(prefix="halvex-lock-")
    said, pid_file = os.path.join(lock_dir, "said"), os.path.join(lock_dir, "pid")
    hold = (f'mkdir -p -m 700 $STATE/HalvexManager && {{ {LOCK_HOLDER} $STATE/HalvexManager > {said} & }} && '
            f'echo $! > {pid_file} && i=0 && '
            f'until grep -q held {said} 2>/dev/null || [ $i -ge 100 ]; do sleep 0.1; i=$((i+1)); done; ')
    try:
        run_case("launch-blocked-linux", [frame_problems, blocked_problems], "", env=ready, setup=hold)
    finally:
        try:
            with open(pid_file) as f:
                os.kill(int(f.read()), 9)
        except (OSError, ValueError):
            pass
        shutil.rmtree(lock_dir, ignore_errors=True)
    # A start-up task that is still running when the window closes.
    folder = tempfile.mkdtemp(prefix="halvex-bus-")
    bus = SilentBus(folder)
    try:
        run_case("worker-outlives-window", [frame_problems], "",
                 env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus.path}"}, during=bus.during)
    finally:
        bus.close()
        shutil.rmtree(folder, ignore_errors=True)
    return finish()


def finish():
    for f in failures:
        print("FAILED:", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
