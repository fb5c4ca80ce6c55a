#!/usr/bin/env python3
"""The whole program against a demo site of its own, driven by injected input
on an X server (run under xvfb-run): sign in with the password, install a
product, switch it to its beta from the card's menu, uninstall it with
confirmation, take over a copy found on disk, sign out. Each step is checked by
its effect: pixels of the screen it leads to and the plug-in folder on disk.

    program_e2e_test.py PROGRAM NODE SERVER_JS PORT KEY_FILE OUTDIR

PROGRAM is built to trust http://127.0.0.1:PORT and the key in KEY_FILE.
Screenshots stay in OUTDIR as e2e-<step>.png. The data folder is a fresh
/var/lib in a mount namespace of the program's own when run as root, else
under XDG_STATE_HOME; the plug-in folders are in a temporary folder of the
test's. The
sign-in is kept in the keyring of a throw-away session bus
(run_with_keyring.sh around this driver)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from x_screen import Shot, light, near, xdotool

PROGRAM, NODE, SERVER_JS, PORT, KEY_FILE, OUTDIR = sys.argv[1:7]
WIDTH, HEIGHT = 1280, 800
RED = (0xEF, 0x44, 0x44)
PRIMARY_FILL = (0xD3, 0xD4, 0xCA)
BUNDLE = "Halvex Bloom.clap"


class Failed(Exception):
    pass


def poll(what, test, limit=30, every=0.25):
    """The first true value of test() within the limit, else Failed."""
    end = time.monotonic() + limit
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed(f"{what}: not within {limit} s")
        time.sleep(every)


class Site:
    def __init__(self, folder):
        self.dir = os.path.join(folder, "site")
        os.makedirs(self.dir)
        self.log = open(os.path.join(self.dir, "log"), "w+b")
        self.process = subprocess.Popen(
            [NODE, SERVER_JS, "--state-dir", self.dir, "--http-port", PORT, "--demo", KEY_FILE, "--lifetime", "600"],
            stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        poll("the demo site", lambda: os.path.exists(os.path.join(self.dir, "devsite.json")) or self.ended(), 30)
        if self.process.poll() is not None:
            raise Failed(f"the demo site ended: {self.output()}")

    def ended(self):
        return self.process.poll() is not None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-2000:]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.log.close()


class Program:
    def __init__(self, folder):
        self.common = os.path.join(folder, "common")
        self.clap = os.path.join(self.common, "clap")
        os.makedirs(self.common)
        environment = dict(os.environ, CommonProgramFiles=self.common,
                           HALVEX_MANAGER_HOME=os.path.join(folder, "home"))
        environment.pop("CommonProgramW6432", None)
        os.makedirs(environment["HALVEX_MANAGER_HOME"])
        if os.geteuid() == 0:
            # Root's data folder is in /var/lib: a fresh one of the program's own.
            command = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o mode=755 none /var/lib && exec "$@"', "sh",
                       PROGRAM]
        else:
            environment["XDG_STATE_HOME"] = os.path.join(folder, "state")
            os.makedirs(environment["XDG_STATE_HOME"])
            command = [PROGRAM]
        self.err = open(os.path.join(folder, "err"), "w+b")
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=self.err,
                                        stdin=subprocess.DEVNULL)
        self.window = poll("the window", self.find_window, 90, 0.3)
        self.origin = self.window_origin()

    def find_window(self):
        if self.process.poll() is not None:
            raise Failed(f"the program ended with status {self.process.poll()}: {self.stderr()}")
        ids = xdotool("search", "--name", "^Halvex Manager$").stdout.split()
        return ids[0] if ids else None

    def window_origin(self):
        values = {}
        for line in xdotool("getwindowgeometry", "--shell", self.window).stdout.splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return int(values["X"]), int(values["Y"])

    def shot(self):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, check=True,
                             timeout=30).stdout
        return Shot(ppm, self.origin)

    def screen(self, name, problems, limit=30):
        """Waits for a shot without problems and keeps it as e2e-NAME.png."""
        last = []

        def settled():
            shot = self.shot()
            last[:] = [shot, problems(shot)]
            return shot if not last[1] else None

        try:
            return poll(name, settled, limit, 0.5)
        except Failed:
            raise Failed(f"{name}: {'; '.join(last[1])}")
        finally:
            if last:
                last[0].save(os.path.join(OUTDIR, f"e2e-{name}.png"))

    def click(self, x, y):
        ox, oy = self.origin
        xdotool("mousemove", str(ox + x), str(oy + y))
        time.sleep(0.2)  # a frame sees the pointer over the widget before the press
        xdotool("click", "1")
        # Off the widget, so that no shot shows it hovered.
        time.sleep(0.2)
        xdotool("mousemove", str(ox + WIDTH // 2), str(oy + HEIGHT - 20))

    def type(self, text):
        xdotool("type", "--delay", "30", text, timeout=30)

    def key(self, name):
        xdotool("key", name)

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")[-2000:]

    def close(self):
        self.click(WIDTH - 26, 24)
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.err.close()


# Known places of the 1280x800 layout: the sign-in form, the card of the
# product installed here (second in the grid, after the Manager's own) with
# its menu, the uninstall confirmation and the settings window.
USER_FIELD, PASSWORD_FIELD = (640, 395), (640, 475)
ROW_BUTTON, ROW_MENU, SWITCH_TO_BETA = (490, 346), (628, 346), (553, 422)
NEXT_CARD = 302  # the third card, of the product found on disk, is this far right
FIND_EXISTING, MANAGE_INSTALLATION = (850, 388), (444, 429)
FOUND = "Halvex Drift.clap"
CONFIRM_UNINSTALL, CANCEL_UNINSTALL = (487, 431), (565, 431)
SETTINGS, SIGN_OUT = (52, 24), (553, 545)


def green(p):
    return p[1] > p[0] + 40 and p[1] > p[2] + 20


def reddish(p):
    return p[0] > p[1] + 60


def problems_if(*pairs):
    return [message for failed, message in pairs if failed]


def sign_in_screen(shot):
    return problems_if(
        (shot.count(290, 525, 420, 585, near(PRIMARY_FILL, 10), step=2) < 500, "no primary \"Sign in\" button"),
        (shot.count(0, 48, WIDTH, HEIGHT, reddish, step=2) > 0, "red text on the sign-in screen"),
        (shot.count(20, 14, 90, 34, light) > 0, "a \"Settings\" button in the title bar"))


def row_label_width(shot, card=0):
    """How wide the label of the card's button is, whatever its colour:
    "Uninstall" (quiet grey unless hovered) is wider than "Install"."""
    columns = [x for x in range(400 + card, 600 + card) if any(max(shot.pixel(x, y)) >= 0x70 for y in range(336, 356))]
    return columns[-1] - columns[0] if columns else 0


def list_screen(installed, card=0):
    def problems(shot):
        width = row_label_width(shot, card)
        return problems_if(
            (shot.count(290, 525, 420, 585, near(PRIMARY_FILL, 10), step=2) >= 500, "the sign-in form is still there"),
            (shot.count(20, 14, 90, 34, light) < 40, "no \"Settings\" button in the title bar"),
            (installed and width < 40, f"the card's button is not \"Uninstall\" (label {width} wide)"),
            (not installed and not 24 <= width < 40, f"the card's button is not \"Install\" (label {width} wide)"))
    return problems


def with_notice(check):
    def problems(shot):
        return check(shot) + problems_if((shot.count(440, 50, 840, 120, green) < 300, "no green notice"))
    return problems


def uninstall_dialog(shot):
    return problems_if(
        (shot.count(440, 405, 535, 455, reddish) < 100, "no red \"Uninstall\" button"),
        (shot.count(448, 355, 670, 377, light) < 300, "no question above the buttons"),
        (shot.count(20, 14, 90, 34, light) > 0, "the window behind the dialog is not dimmed"))


def settings_window(shot):
    return problems_if(
        (shot.count(318, 240, 400, 264, light) < 200, "no \"Settings\" heading"),
        (shot.count(518, 529, 590, 561, light) < 40, "no \"Sign out\" button"),
        (shot.count(290, 525, 420, 585, near(PRIMARY_FILL, 10), step=2) >= 500, "the sign-in form is showing"))


def row_menu(shot):
    return problems_if(
        (shot.count(485, 515, 540, 533, reddish) < 20, "no red \"Uninstall\" at the foot of the menu"),
        (shot.count(485, 380, 640, 396, light) < 100, "no first entry (\"Switch to alpha ...\")"))


def found_dialog(shot):
    return problems_if(
        (shot.count(380, 413, 508, 445, near(PRIMARY_FILL, 10), step=2) < 300, "no \"Manage installation\" button"),
        (shot.count(380, 318, 490, 338, light) < 200, "no product name heading"))


def bundle_present(program):
    return os.path.isfile(os.path.join(program.clap, BUNDLE))


def bundle_version(program):
    """The first line of the placeholder bundle: "Name version (build n), CLAP."."""
    try:
        with open(os.path.join(program.clap, BUNDLE), encoding="utf-8") as f:
            return f.readline()
    except OSError:
        return ""


def scenario(program):
    program.screen("sign-in", sign_in_screen)
    program.click(*USER_FIELD)
    program.type("demo")
    program.click(*PASSWORD_FIELD)
    program.type("demo-password")
    program.key("Return")
    program.screen("list", list_screen(installed=False), limit=60)

    program.click(*ROW_BUTTON)
    poll("the installed bundle", lambda: bundle_present(program), 60)
    program.screen("installed", with_notice(list_screen(installed=True)))
    if not bundle_version(program).startswith("Halvex Bloom 2.1.0 "):
        raise Failed(f"installed {bundle_version(program)!r}, not the latest stable release 2.1.0")

    # The demo account is a tester: its menu offers the beta in place.
    program.click(*ROW_MENU)
    program.screen("row-menu", row_menu)
    program.click(*SWITCH_TO_BETA)
    poll("the beta in place of 2.1.0", lambda: bundle_version(program).startswith("Halvex Bloom 2.2.0-beta.1 "), 60)
    program.screen("switched", with_notice(list_screen(installed=True)))

    program.click(*ROW_BUTTON)
    program.screen("uninstall-confirm", uninstall_dialog)
    program.click(*CANCEL_UNINSTALL)
    program.screen("uninstall-cancelled", list_screen(installed=True))
    if not bundle_present(program):
        raise Failed("cancelling the uninstall deleted the bundle")

    program.click(*ROW_BUTTON)
    program.screen("uninstall-confirm-again", uninstall_dialog)
    program.click(*CONFIRM_UNINSTALL)
    poll("the uninstalled bundle gone", lambda: not bundle_present(program), 60)
    program.screen("uninstalled", with_notice(list_screen(installed=False)))
    if os.listdir(program.clap):
        raise Failed(f"left in the CLAP folder: {os.listdir(program.clap)}")

    # A copy of the product that the program did not install: found,
    # verified and taken over, with the user's files kept beside it.
    placed = b"Halvex Drift 1.5.0 (build 150), CLAP.\nA placeholder of the Halvex demo site: not a loadable plug-in.\n"
    with open(os.path.join(program.clap, FOUND), "wb") as f:
        f.write(placed)
    program.click(ROW_MENU[0] + NEXT_CARD, ROW_MENU[1])
    program.click(*FIND_EXISTING)
    program.screen("found", found_dialog)
    program.click(*MANAGE_INSTALLATION)
    backups = poll("the backup of the found copy", lambda: [n for n in os.listdir(program.clap)
                                                            if n.startswith(FOUND + ".halvex-backup-")], 60)
    program.screen("adopted", with_notice(list_screen(installed=True, card=NEXT_CARD)))
    for name in (FOUND, backups[0]):
        with open(os.path.join(program.clap, name), "rb") as f:
            if f.read() != placed:
                raise Failed(f"{name} does not hold the found copy's bytes")

    program.click(*SETTINGS)
    program.screen("settings", settings_window)
    program.click(*SIGN_OUT)
    program.screen("signed-out", sign_in_screen)


def main():
    os.makedirs(OUTDIR, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="halvex-e2e-")
    site = program = None
    failure = None
    try:
        site = Site(folder)
        program = Program(folder)
        scenario(program)
        status = program.close()
        err = program.stderr()
        if status != 0:
            failure = f"exit status {status} after the close button, stderr: {err}"
        for marker in ("Sanitizer", "runtime error", "Segmentation"):
            if marker in err:
                failure = f"{marker!r} on standard error: {err}"
    except Failed as e:
        failure = str(e)
        if program:
            failure += f"\nprogram stderr: {program.stderr()}"
        if site:
            failure += f"\nsite log: {site.output()}"
    finally:
        if program:
            program.stop()
        if site:
            site.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if failure:
        print("FAILED:", failure)
        return 1
    print(f"passed; screenshots in {OUTDIR}/e2e-*.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
