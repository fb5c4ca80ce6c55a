"""Screenshots and input of the X server the window tests run on."""

import subprocess


def xdotool(*args, timeout=10):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)


def program_window():
    """The X window of the program's main window, or None before it shows."""
    ids = xdotool("search", "--name", "^Halvex Manager$").stdout.split()
    return ids[0] if ids else None


def window_geometry(window):
    """X, Y, WIDTH, HEIGHT (and SCREEN, WINDOW) of an X window, as xdotool
    reads them; numbers as ints."""
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values


def screen_shot(origin):
    """The whole screen, read at the window origin (x, y)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, check=True,
                         timeout=30).stdout
    return Shot(ppm, origin)


class Shot:
    def __init__(self, ppm, origin):
        # P6 header: magic, width, height, maximum, each followed by white space.
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not ppm[pos:pos + 1].isspace():
                pos += 1
            fields.append(ppm[start:pos])
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:]
        self.ppm = ppm
        self.ox, self.oy = origin

    def pixel(self, x, y):
        i = ((self.oy + y) * self.width + self.ox + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, x0, y0, x1, y1, test, step=1):
        return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step) if test(self.pixel(x, y)))

    def save(self, path):
        subprocess.run(["/usr/bin/convert", "ppm:-", path], input=self.ppm, check=True, timeout=30)


def near(colour, tolerance):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def light(p):
    return min(p) >= 0xA0
