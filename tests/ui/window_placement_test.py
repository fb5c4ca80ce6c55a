#!/usr/bin/env python3
"""The program's window opens wholly on the screen at 100 %, 125 % and 150 %
text scaling: started as a user starts it on each screen size, its rectangle
is read from the X server, photographed, on Linux shrunk from outside below
its minimum, and the window is closed with a click on its own close button,
which must be on the screen to be clicked.

    window_placement_test.py RUNNER PROGRAM OUTDIR WIDTHxHEIGHT...

RUNNER is "" for the Linux build and "wine" for the Windows one. Each screen
size is an X server of its own (x_server.py); the scaling is set before each
start: Xft.dpi in the server's resources for the Linux build (the server never
resets, so they outlive the client that set them), LogPixels in the
registry of a Wine prefix of the test's own for the Windows one; the prefix is
made once and its wineserver ends before each new server. Screenshots stay in
OUTDIR as placement-<screen>-<percent>.png."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from x_screen import near, screen_shot, window_geometry, xdotool
from x_server import own_display

LAYOUT, MINIMUM = (1280, 800), (960, 600)
DPIS = (96, 120, 144)
GLYPH = (0xB8, 0xC3, 0xC7)  # the window buttons' glyphs


def on_screen(runner, program, outdir, screen):
    """Every scaling on one screen: this process runs on its X server."""
    wine = runner == "wine"
    if not wine:
        return scalings(wine, runner, program, outdir, screen)
    # The prefix is made on the first server; Wine's services belong to the
    # display they started on, so they end with it.
    if not os.path.isdir(os.environ["WINEPREFIX"]):
        subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    try:
        return scalings(wine, runner, program, outdir, screen)
    finally:
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def scalings(wine, runner, program, outdir, screen):
    failures = []
    sw, sh = (int(v) for v in xdotool("getdisplaygeometry").stdout.split())
    if (sw, sh) != screen:
        return [f"{screen}: the X server's screen is {sw}x{sh}"]
    for dpi in DPIS:
        name = f"{sw}x{sh}-{dpi * 100 // 96}"
        if wine:
            subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                            "REG_DWORD", "/d", str(dpi), "/f"], capture_output=True, timeout=60, check=True)
        else:
            # The resources of a desktop whose text is scaled: GLFW reads the
            # monitor's scale from them.
            subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                            f"Xft.dpi:\t{dpi}\n"], check=True, timeout=10)
        failures += [f"{name}: {p}" for p in run_case(wine, runner, program, outdir, name, dpi / 96, (sw, sh))]
    return failures


def start(wine, runner, program, folder):
    environment = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")  # no keyring
    if wine:
        command = [runner, program]
    elif os.geteuid() == 0:
        # Root's data folder is in /var/lib: a fresh one of the program's own.
        command = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o mode=755 none /var/lib && exec "$@"', "sh",
                   program]
    else:
        environment["XDG_STATE_HOME"] = os.path.join(folder, "state")
        os.makedirs(environment["XDG_STATE_HOME"])
        command = [program]
    err = open(os.path.join(folder, "err"), "w+b")
    return subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=err,
                            stdin=subprocess.DEVNULL), err


def settled_window(process, limit=90):
    """The program's shown window once its rectangle has stopped changing,
    with that rectangle; None when none shows."""
    end = time.monotonic() + limit
    last = None
    while time.monotonic() < end and process.poll() is None:
        ids = xdotool("search", "--onlyvisible", "--name", "^Halvex Manager$").stdout.split()
        if ids:
            g = window_geometry(ids[0])
            rect = tuple(g.get(k) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            if rect == last:
                return ids[0], rect
            last = rect
        time.sleep(0.4)
    return None, None


def smallest(window, scale, screen):
    """Shrunk from outside (no window manager keeps the size hints here), the
    window comes back to its minimum at the scale, cut to the screen."""
    expected = tuple(min(round(n * scale), s) for n, s in zip(MINIMUM, screen))
    xdotool("windowsize", window, "300", "260")
    end = time.monotonic() + 5
    while True:
        g = window_geometry(window)
        size = (g.get("WIDTH"), g.get("HEIGHT"))
        if size == expected:
            return []
        if time.monotonic() > end:
            return [f"shrunk to 300x260, the window is {size[0]}x{size[1]}, not {expected[0]}x{expected[1]}"]
        time.sleep(0.2)


def run_case(wine, runner, program, outdir, name, scale, screen):
    problems = []
    folder = tempfile.mkdtemp(prefix="halvex-placement-")
    process, err = start(wine, runner, program, folder)
    try:
        window, rect = settled_window(process)
        if not window:
            err.seek(0)
            return [f"no window appeared (status {process.poll()}): {err.read().decode(errors='replace')[-1500:]}"]
        x, y, w, h = rect
        sw, sh = screen
        print(f"{name}: window at ({x}, {y}), {w}x{h}")
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            problems.append(f"the window ({x}, {y}) {w}x{h} reaches past the {sw}x{sh} screen")
        # The layout at the scale, cut to the screen where it does not fit.
        expected = tuple(min(round(n * scale), s) for n, s in zip(LAYOUT, screen))
        if (w, h) != expected:
            problems.append(f"the window is {w}x{h}, not {expected[0]}x{expected[1]}")
        # Centred on the screen, which is all work area here (no task bar).
        if abs(x - (sw - x - w)) > 1 or abs(y - (sh - y - h)) > 1:
            problems.append(f"the window ({x}, {y}) {w}x{h} is not centred on the {sw}x{sh} screen")
        # The close button's glyph, at the top right of the title bar.
        cx, cy = round(w - 26 * scale), round(23.5 * scale)
        r = round(6 * scale)
        shot = screen_shot((x, y))
        if not (0 <= x + cx - r and x + cx + r <= sw and 0 <= y + cy - r and y + cy + r <= sh):
            problems.append(f"the close button at ({x + cx}, {y + cy}) is off the screen")
        else:
            for _ in range(40):
                if shot.count(cx - r, cy - r, cx + r, cy + r, near(GLYPH, 24)) >= 4:
                    break
                time.sleep(0.5)
                shot = screen_shot((x, y))
            else:
                problems.append(f"no close glyph around ({cx}, {cy}) in the window")
        path = os.path.join(outdir, f"placement-{name}.png")
        shot.save(path)
        print(f"{name}: screenshot {path}")
        if not wine:
            problems += smallest(window, scale, screen)
            g = window_geometry(window)
            x, y, cx = g["X"], g["Y"], round(g["WIDTH"] - 26 * scale)
        xdotool("mousemove", str(x + cx), str(y + cy))
        time.sleep(0.3)
        xdotool("click", "1")
        try:
            status = process.wait(30)
        except subprocess.TimeoutExpired:
            status = None
        if status != 0:
            problems.append(f"a click on the close button at ({x + cx}, {y + cy}) did not end the program "
                            f"(status {status})")
        return problems
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(10)
        err.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if sys.argv[1] == "--inner":
        runner, program, outdir, w, h, report = sys.argv[2:8]
        failures = on_screen(runner, program, outdir, (int(w), int(h)))
        with open(report, "w") as f:
            f.write("".join(line + "\n" for line in failures))
        return 0
    runner, program, outdir = sys.argv[1:4]
    screens = [tuple(int(v) for v in s.split("x")) for s in sys.argv[4:]]
    os.makedirs(outdir, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="halvex-placement-")
    if runner == "wine":
        os.environ["WINEPREFIX"] = os.path.join(folder, "prefix")
    failures = []
    try:
        for w, h in screens:
            report = os.path.join(folder, f"report-{w}x{h}")
            command = [sys.executable, os.path.abspath(__file__), "--inner", runner, program, outdir, str(w),
                       str(h), report]
            with own_display(f"{w}x{h}") as display:
                inner = subprocess.run(command, env=dict(os.environ, DISPLAY=display), timeout=600)
            try:
                with open(report) as f:
                    failures += f.read().splitlines()
            except OSError:
                failures.append(f"{w}x{h}: no report (status {inner.returncode})")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
