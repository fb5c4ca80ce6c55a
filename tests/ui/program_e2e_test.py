#!/usr/bin/env python3
"""The whole program against a demo site of its own, driven by injected input
on an X server (x_server.py): sign in with the password; read and clear
the activity log, switch VST3 on and choose another CLAP folder; install a
product, switch it to its beta from the card's menu, go back to an older
version in the versions window, update it from its card, keep an older version
beside it and uninstall that again, repair a damaged copy, uninstall it with
confirmation; take over a copy found on disk; sign out, sign in with a
one-time code, sign out and sign in through the browser. Each step is checked
by its effect: pixels of the screen it leads to and the plug-in folders on
disk.

    program_e2e_test.py RUNNER PROGRAM FILE_HOLDER NODE SERVER_JS PORT KEY_FILE OUTDIR

RUNNER is "" for the Linux build and "wine" for the Windows one; FILE_HOLDER
holds a file open as a DAW host holds a plug-in (only Windows sees a file
held open as in use).

PROGRAM is built to trust http://127.0.0.1:PORT and the key in KEY_FILE.
Screenshots stay in OUTDIR as e2e-<step>.png. On Linux the data folder is a
fresh /var/lib in a mount namespace of the program's own when run as root,
else under XDG_STATE_HOME; the plug-in folders are in a temporary folder of
the test's; the sign-in is kept in the keyring of a throw-away session bus
(run_with_keyring.sh around this driver). Under Wine everything, the plug-in
folders and the credential store included, is in a Wine prefix of the test's
own, made on the test's display."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from wine_prefix import drop_wine_prefix, own_wine_prefix
from x_screen import light, near, program_window, screen_shot, window_geometry, xdotool

RUNNER, PROGRAM, FILE_HOLDER, NODE, SERVER_JS, PORT, KEY_FILE, OUTDIR = sys.argv[1:9]
WINE = RUNNER == "wine"
WIDTH, HEIGHT = 1280, 800
PRIMARY_FILL = (0xD3, 0xD4, 0xCA)
BUNDLE, VST3_BUNDLE = "Halvex Bloom.clap", "Halvex Bloom.vst3"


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
    def __init__(self, folder, prefix=None):
        self.err = open(os.path.join(folder, "err"), "w+b")
        self.browser_log = os.path.join(folder, "browser.log")
        environment = dict(os.environ, PATH=self.browser_on_path(folder) + os.pathsep + os.environ["PATH"])
        # The plug-in folders: CLAP and VST3 by default, and the CLAP folder
        # the test chooses in the settings, as the program is told it and as
        # the test finds it.
        if WINE:
            # The prefix's own Common Files folder, as the program finds it.
            common = os.path.join(prefix, "drive_c", "Program Files", "Common Files")
            self.clap, self.vst3 = os.path.join(common, "CLAP"), os.path.join(common, "VST3")
            self.chosen_clap_text = "C:\\Plugins\\CLAP"
            self.chosen_clap = os.path.join(prefix, "drive_c", "Plugins", "CLAP")
            command = [RUNNER, PROGRAM]
        else:
            common = os.path.join(folder, "common")
            self.clap, self.vst3 = os.path.join(common, "clap"), os.path.join(common, "vst3")
            self.chosen_clap = self.chosen_clap_text = os.path.join(folder, "my plug-ins", "CLAP")
            os.makedirs(common)
            environment.update(CommonProgramFiles=common, HALVEX_MANAGER_HOME=os.path.join(folder, "home"))
            environment.pop("CommonProgramW6432", None)
            os.makedirs(environment["HALVEX_MANAGER_HOME"])
            command = self.linux_command(folder, environment)
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=self.err,
                                        stdin=subprocess.DEVNULL)
        self.window = poll("the window", self.find_window, 90, 0.3)
        self.origin = self.window_origin()

    def browser_on_path(self, folder):
        """A folder whose xdg-open, the desktop's way to open a web page (and
        Wine's, under Wine), is the browser stand-in: started on its own, as a
        browser would be, so the program's wait for xdg-open ends at once."""
        bin_dir = os.path.join(folder, "bin")
        os.makedirs(bin_dir)
        stand_in = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser_stand_in.py")
        shim = os.path.join(bin_dir, "xdg-open")
        with open(shim, "w") as f:
            f.write(f'#!/bin/sh\npython3 "{stand_in}" "$1" "{self.browser_log}" </dev/null >/dev/null 2>&1 &\n')
        os.chmod(shim, 0o755)
        return bin_dir

    def browser_said(self):
        try:
            with open(self.browser_log) as f:
                return f.read()
        except OSError:
            return ""

    @staticmethod
    def linux_command(folder, environment):
        if os.geteuid() == 0:
            # Root's data folder is in /var/lib: a fresh one of the program's own.
            return ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o mode=755 none /var/lib && exec "$@"', "sh",
                    PROGRAM]
        environment["XDG_STATE_HOME"] = os.path.join(folder, "state")
        os.makedirs(environment["XDG_STATE_HOME"])
        return [PROGRAM]

    def find_window(self):
        if self.process.poll() is not None:
            raise Failed(f"the program ended with status {self.process.poll()}: {self.stderr()}")
        return program_window()

    def window_origin(self):
        g = window_geometry(self.window)
        return g["X"], g["Y"]

    def shot(self):
        return screen_shot(self.origin)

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
# its menu, the uninstall confirmation and the settings window. Dialogs open
# centred in the main area below the 48 high title bar.
USER_FIELD, PASSWORD_FIELD = (640, 395), (640, 475)
ROW_BUTTON, ROW_MENU, SWITCH_TO_BETA = (478, 346), (604, 346), (529, 422)
NEXT_CARD = 290  # the third card, of the product found on disk, is this far right
FIND_EXISTING, MANAGE_INSTALLATION = (814, 388), (444, 453)
FOUND = "Halvex Drift.clap"
CONFIRM_UNINSTALL, CANCEL_UNINSTALL = (487, 455), (565, 455)
CANCEL_HOST_WAIT = (463, 465)
SETTINGS = (52, 24)
ALL_VERSIONS, REPAIR = (493, 456), (482, 490)  # in the menu of an installed tester's card
INSTALL_2_0_0, KEEP_INSTALLED = (859, 469), (374, 520)  # in the versions window
# The settings window while VST3 follows the detected DAWs, its log closed;
# once VST3 is switched on by hand a "Set VST3 from my DAWs" row shows. The
# open window keeps its place and grows 40 downward: what is below that row
# moves 40 down. Opened again with that row, it is centred for its height:
# what is above the row is 20 higher, what is below it 20 lower.
VST3_SWITCH, LOG_HEADER_X = (340, 412), 390
CLAP_FIELD, SETTINGS_HEADING = (530, 359), (360, 275)
CLOSE_SETTINGS, SIGN_OUT = (479, 569), (553, 569)
HEADER_FILLS = ((0x16, 0x1C, 0x20), (0x20, 0x28, 0x2D))  # at rest, hovered
SIGN_IN_WITH_BROWSER = (821, 555)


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
    columns = [x for x in range(380 + card, 585 + card) if any(max(shot.pixel(x, y)) >= 0x70 for y in range(336, 356))]
    return columns[-1] - columns[0] if columns else 0


def list_screen(button, card=0):
    """The release list with the given text on the card's button: "Install",
    "Uninstall" (told apart by the label's width) or "Update" (a light fill)."""
    def problems(shot):
        width = row_label_width(shot, card)
        filled = shot.count(380 + card, 328, 600 + card, 364, near(PRIMARY_FILL, 12), step=2) >= 1000
        wrong = {"Uninstall": filled or width < 40, "Install": filled or not 24 <= width < 40, "Update": not filled}
        # The menu's chevron, dark on the light "Update": a card whose
        # operation still runs shows its progress instead.
        chevron = near((0x1A, 0x1E, 0x20), 40) if filled else light
        x, y = ROW_MENU[0] + card, ROW_MENU[1]
        return problems_if(
            (shot.count(x - 8, y - 6, x + 9, y + 7, chevron) < 8, "no menu button on the card (still running?)"),
            (shot.count(290, 525, 420, 585, near(PRIMARY_FILL, 10), step=2) >= 500, "the sign-in form is still there"),
            (shot.count(20, 14, 90, 34, light) < 40, "no \"Settings\" button in the title bar"),
            (wrong[button], f"the card's button is not \"{button}\" (label {width} wide, filled: {filled})"))
    return problems


def with_notice(check):
    def problems(shot):
        return check(shot) + problems_if((shot.count(440, 50, 840, 120, green) < 300, "no green notice"))
    return problems


def uninstall_dialog(shot):
    return problems_if(
        (shot.count(440, 429, 535, 479, reddish) < 100, "no red \"Uninstall\" button"),
        (shot.count(448, 379, 670, 401, light) < 300, "no question above the buttons"),
        (shot.count(20, 14, 90, 34, light) > 0, "the window behind the dialog is not dimmed"))


def manual_vst3(place, below, reopened=False):
    """A place of the settings window once VST3 is switched on by hand: in
    the open window, or in the window opened again after that."""
    if reopened:
        return place[0], place[1] + (20 if below else -20)
    return place[0], place[1] + (40 if below else 0)


def settings_window(manual=False, reopened=False):
    """The settings window, with VST3 switched on by hand (in the open window,
    or before it was opened again) or following the DAWs."""
    top, foot = (-20, 20) if reopened else (0, 40) if manual else (0, 0)

    def problems(shot):
        return problems_if(
            (shot.count(318, 264 + top, 400, 288 + top, light) < 200, "no \"Settings\" heading"),
            (shot.count(518, 553 + foot, 590, 585 + foot, light) < 40, "no \"Sign out\" button"),
            (shot.count(290, 525, 420, 585, near(PRIMARY_FILL, 10), step=2) >= 500, "the sign-in form is showing"))
    return problems


def vst3_switched_on(shot):
    y = manual_vst3(VST3_SWITCH, below=False)[1]
    return settings_window(manual=True)(shot) + problems_if(
        (shot.count(322, y - 8, 358, y + 8, near(PRIMARY_FILL, 12)) < 100, "the VST3 switch is not on"))


def folder_field_left(shot):
    x, y = manual_vst3(CLAP_FIELD, below=False)
    return vst3_switched_on(shot) + problems_if(
        (shot.count(x - 200, y - 25, x + 200, y - 23, light) > 100, "the CLAP folder field still has focus"))


def log_layout(shot):
    """The middle of the log's header in the settings window and the middles
    of the level dots of the entries under it."""
    rows = [y for y in range(150, 700) if any(near(fill, 3)(shot.pixel(600, y)) for fill in HEADER_FILLS)]
    if not rows:
        return None, []
    runs = []
    for y in range(rows[-1] + 1, min(rows[-1] + 300, HEIGHT)):
        if any(max(shot.pixel(x, y)) >= 0x60 for x in range(368, 375)):
            if runs and y == runs[-1][1] + 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    dots = []
    for top, bottom in runs:
        lit = [x for x in range(365, 379) for y in range(top, bottom + 1) if max(shot.pixel(x, y)) >= 0x60]
        if max(lit) - min(lit) > 8:  # wider than a dot: text, the entries have ended
            break
        dots.append((top + bottom) // 2)
    return (rows[0] + rows[-1]) // 2, dots


def log_entries(at_least, at_most):
    def problems(shot):
        header, dots = log_layout(shot)
        return problems_if(
            (header is None, "no log header"),
            (not at_least <= len(dots) <= at_most, f"{len(dots)} log entries, not {at_least} to {at_most}"))
    return problems


def row_menu(shot):
    return problems_if(
        (shot.count(485, 515, 540, 533, reddish) < 20, "no red \"Uninstall\" at the foot of the menu"),
        (shot.count(485, 380, 640, 396, light) < 100, "no first entry (\"Switch to alpha ...\")"))


def found_dialog(shot):
    return problems_if(
        (shot.count(380, 437, 508, 469, near(PRIMARY_FILL, 10), step=2) < 300, "no \"Manage installation\" button"),
        (shot.count(380, 342, 490, 362, light) < 200, "no product name heading"))


def code_prompt(shot):
    """The sign-in form after "mfa_required": a third field with focus and
    the red prompt for the code under it."""
    return problems_if(
        (shot.count(282, 440, 998, 442, light) < 600, "no focused field under the password"),
        (shot.count(280, 520, 700, 538, reddish) < 100, "no prompt for the one-time code"))


def bundle_present(program):
    return os.path.isfile(os.path.join(program.clap, BUNDLE))


def vst3_present(program):
    return os.path.isdir(os.path.join(program.vst3, VST3_BUNDLE))


def bundle_version(program):
    """The first line of the placeholder bundle: "Name version (build n), CLAP."."""
    try:
        with open(os.path.join(program.clap, BUNDLE), encoding="utf-8") as f:
            return f.readline()
    except OSError:
        return ""


def sign_in(program, user):
    program.click(*USER_FIELD)
    program.type(user)
    program.click(*PASSWORD_FIELD)
    program.type("demo-password")
    program.key("Return")


def settings_phase(program):
    """The activity log read and cleared; VST3 switched on by hand and the
    CLAP folder changed, both kept for the installs that follow."""
    program.click(*SETTINGS)
    program.screen("settings", settings_window())
    header, _ = log_layout(program.shot())
    program.click(LOG_HEADER_X, header)
    # The start-up's entries: no DAW found, signed in, the manifest verified.
    shot = program.screen("log", log_entries(3, 3))
    header, dots = log_layout(shot)
    program.click(357, dots[-1] + 31)  # "Clear log", under the last entry
    shot = program.screen("log-cleared", log_entries(0, 0))
    program.click(LOG_HEADER_X, log_layout(shot)[0])
    program.screen("log-closed", settings_window())

    program.click(*VST3_SWITCH)
    program.screen("vst3-on", vst3_switched_on)
    os.makedirs(program.chosen_clap)
    program.click(*manual_vst3(CLAP_FIELD, below=False))
    program.key("ctrl+a")
    program.type(program.chosen_clap_text)
    # Saved when the field loses focus.
    program.click(*manual_vst3(SETTINGS_HEADING, below=False))
    # The field's focus outline goes once the click has landed; frames are
    # slow on a loaded machine.
    program.screen("folder-chosen", folder_field_left, limit=180)
    program.click(*manual_vst3(CLOSE_SETTINGS, below=True))
    program.screen("settings-closed", list_screen("Install"), limit=60)
    program.clap = program.chosen_clap


def install_and_switch(program):
    program.click(*ROW_BUTTON)
    poll("the installed bundle", lambda: bundle_present(program), 60)
    program.screen("installed", with_notice(list_screen("Uninstall")))
    if not bundle_version(program).startswith("Halvex Bloom 2.1.0 "):
        raise Failed(f"installed {bundle_version(program)!r}, not the latest stable release 2.1.0")
    if not vst3_present(program):
        raise Failed(f"no {VST3_BUNDLE} in {program.vst3} with VST3 switched on")

    # The demo account is a tester: its menu offers the beta in place.
    program.click(*ROW_MENU)
    program.screen("row-menu", row_menu)
    program.click(*SWITCH_TO_BETA)
    wait_for_version(program, "2.2.0-beta.1")
    program.screen("switched", with_notice(list_screen("Uninstall")))

    # Back to an older version from the versions window; the card then
    # offers the update to the latest stable release.
    program.click(*ROW_MENU)
    program.click(*ALL_VERSIONS)
    program.screen("versions", versions_window_of("2.2.0-beta.1"))
    program.click(*INSTALL_2_0_0)
    wait_for_version(program, "2.0.0")
    program.screen("older-version", with_notice(list_screen("Update")))
    program.click(*ROW_BUTTON)
    wait_for_version(program, "2.1.0")
    program.screen("updated", with_notice(list_screen("Uninstall")))


def versions_window_of(*installed):
    """The versions window while the versions `installed` are installed."""
    def problems(shot):
        # Rows: the alpha, the beta, 2.1.0, 2.0.0; the installed one offers "Uninstall".
        rows = {"2.3.0-alpha.2": 309, "2.2.0-beta.1": 357, "2.1.0": 405, "2.0.0": 453}
        found = []
        for version, top in rows.items():
            fill = shot.count(800, top, 920, top + 32, near(PRIMARY_FILL, 12), step=2)
            found.append(f"{version} {'Install' if fill >= 500 else 'Uninstall' if fill < 50 else '?'}")
        wanted = [f"{v} {'Uninstall' if v in installed else 'Install'}" for v in rows]
        return problems_if(
            (shot.count(360, 264, 480, 290, light) < 200, "no product name heading"),
            (found != wanted, f"the rows' buttons read {found}, not {wanted}"),
            (shot.count(20, 14, 90, 34, light) > 0, "the window behind the versions window is not dimmed"))
    return problems


def side_by_side(program):
    """2.0.0 kept beside the installed 2.1.0 in a folder of its own, then
    uninstalled from the versions window with confirmation."""
    side = os.path.join(program.clap, "Halvex Bloom 2.0.0", BUNDLE)
    program.click(*ROW_MENU)
    program.click(*ALL_VERSIONS)
    program.screen("versions-again", versions_window_of("2.1.0"))
    program.click(*KEEP_INSTALLED)
    program.click(*INSTALL_2_0_0)
    poll("the side-by-side copy", lambda: os.path.isfile(side), 60)
    program.screen("side-by-side", with_notice(list_screen("Uninstall")))
    with open(side, encoding="utf-8") as f:
        if not f.readline().startswith("Halvex Bloom 2.0.0 "):
            raise Failed("the side-by-side copy is not 2.0.0")
    if not bundle_version(program).startswith("Halvex Bloom 2.1.0 "):
        raise Failed(f"the side-by-side install changed the main copy to {bundle_version(program)!r}")

    program.click(*ROW_MENU)
    program.click(*ALL_VERSIONS)
    program.screen("versions-with-side", versions_window_of("2.1.0", "2.0.0"))
    program.click(*INSTALL_2_0_0)  # its "Uninstall" now
    program.screen("side-uninstall-confirm", uninstall_dialog)
    program.click(*CONFIRM_UNINSTALL)
    poll("the side-by-side copy gone", lambda: not os.path.exists(os.path.dirname(side)), 60)
    program.screen("side-uninstalled", with_notice(list_screen("Uninstall")))
    if not bundle_version(program).startswith("Halvex Bloom 2.1.0 "):
        raise Failed("uninstalling the side-by-side copy touched the main copy")


def wait_for_version(program, version):
    poll(f"Halvex Bloom {version} in the CLAP folder",
         lambda: bundle_version(program).startswith(f"Halvex Bloom {version} "), 60)


def repair(program):
    path = os.path.join(program.clap, BUNDLE)
    with open(path, "rb") as f:
        good = f.read()
    with open(path, "wb") as f:
        f.write(b"damaged")
    program.click(*ROW_MENU)
    program.click(*REPAIR)
    poll("the repaired bundle", lambda: bundle_version(program).startswith("Halvex Bloom 2.1.0 "), 60)
    program.screen("repaired", with_notice(list_screen("Uninstall")))
    with open(path, "rb") as f:
        if f.read() != good:
            raise Failed("the repaired bundle differs from the installed one")


def held_open_dialog(shot):
    return problems_if(
        (shot.count(430, 369, 620, 391, light) < 300, "no \"... is open\" heading"),
        (shot.count(440, 456, 486, 474, light) < 40, "no \"Cancel\" button"),
        (shot.count(20, 14, 90, 34, light) > 0, "the window behind the dialog is not dimmed"))


class FileHolder:
    """A DAW host holding the installed bundle open, in the program's Wine
    prefix: the bundle is in use until the holder lets it go."""

    def __init__(self, program):
        windows_path = program.chosen_clap_text + "\\" + BUNDLE
        self.process = subprocess.Popen([RUNNER, FILE_HOLDER, windows_path], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        said = self.process.stdout.readline().strip() if ready else ""
        if said != "held":
            self.release()
            raise Failed(f"the file holder said {said!r}, not \"held\"")

    def release(self):
        self.process.stdin.close()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)


def wait_for_closed_plugin(program):
    """A repair meets the bundle held open: the dialog waits for it; "Cancel"
    leaves everything as it was, and a second repair goes on by itself once
    the host lets the bundle go."""
    path = os.path.join(program.clap, BUNDLE)
    with open(path, "rb") as f:
        installed = f.read()
    # A repair puts a new copy in place: a file of its own on disk.
    placed = os.stat(path).st_ino
    holder = FileHolder(program)
    try:
        program.click(*ROW_MENU)
        program.click(*REPAIR)
        program.screen("plugin-open", held_open_dialog)
        program.click(*CANCEL_HOST_WAIT)
        program.screen("plugin-open-cancelled", list_screen("Uninstall"))
        if os.stat(path).st_ino != placed:
            raise Failed("the cancelled repair replaced the bundle")
        program.click(*ROW_MENU)
        program.click(*REPAIR)
        program.screen("plugin-open-again", held_open_dialog)
    finally:
        holder.release()
    poll("the repair once the host let go", lambda: os.stat(path).st_ino != placed, 60)
    program.screen("plugin-closed-repaired", with_notice(list_screen("Uninstall")), limit=60)
    with open(path, "rb") as f:
        if f.read() != installed:
            raise Failed("the bundle differs after the wait for the host")


def uninstall(program):
    program.click(*ROW_BUTTON)
    program.screen("uninstall-confirm", uninstall_dialog)
    program.click(*CANCEL_UNINSTALL)
    program.screen("uninstall-cancelled", list_screen("Uninstall"))
    if not bundle_present(program):
        raise Failed("cancelling the uninstall deleted the bundle")

    program.click(*ROW_BUTTON)
    program.screen("uninstall-confirm-again", uninstall_dialog)
    program.click(*CONFIRM_UNINSTALL)
    poll("the uninstalled bundle gone", lambda: not bundle_present(program), 60)
    program.screen("uninstalled", with_notice(list_screen("Install")))
    for folder in (program.clap, program.vst3):
        if os.listdir(folder):
            raise Failed(f"left in {folder}: {os.listdir(folder)}")


def adopt_found_copy(program):
    """A copy of the product that the program did not install: found,
    verified and taken over, with the user's files kept beside it."""
    placed = b"Halvex Drift 1.5.0 (build 150), CLAP.\nA placeholder of the Halvex demo site: not a loadable plug-in.\n"
    with open(os.path.join(program.clap, FOUND), "wb") as f:
        f.write(placed)
    program.click(ROW_MENU[0] + NEXT_CARD, ROW_MENU[1])
    program.click(*FIND_EXISTING)
    program.screen("found", found_dialog)
    program.click(*MANAGE_INSTALLATION)
    backups = poll("the backup of the found copy", lambda: [n for n in os.listdir(program.clap)
                                                            if n.startswith(FOUND + ".halvex-backup-")], 60)
    program.screen("adopted", with_notice(list_screen("Uninstall", card=NEXT_CARD)))
    for name in (FOUND, backups[0]):
        with open(os.path.join(program.clap, name), "rb") as f:
            if f.read() != placed:
                raise Failed(f"{name} does not hold the found copy's bytes")


def scenario(program):
    program.screen("sign-in", sign_in_screen)
    sign_in(program, "demo")
    program.screen("list", list_screen("Install"), limit=60)
    settings_phase(program)
    install_and_switch(program)
    side_by_side(program)
    repair(program)
    if WINE:  # only Windows knows files in use
        wait_for_closed_plugin(program)
    uninstall(program)
    adopt_found_copy(program)

    program.click(*SETTINGS)
    program.screen("settings-before-sign-out", settings_window(manual=True, reopened=True))
    program.click(*manual_vst3(SIGN_OUT, below=True, reopened=True))
    program.screen("signed-out", sign_in_screen)

    # An account with a second factor: the code field appears and takes focus.
    sign_in(program, "demo-mfa")
    program.screen("one-time-code", code_prompt)
    program.type("123456")
    program.key("Return")
    program.screen("signed-in-with-code", list_screen("Install"), limit=60)

    # The website road: the program opens the site's authorize page in the
    # browser, the person signs in there, the site sends the browser back.
    program.click(*SETTINGS)
    program.screen("settings-again", settings_window(manual=True, reopened=True))
    program.click(*manual_vst3(SIGN_OUT, below=True, reopened=True))
    program.screen("signed-out-again", sign_in_screen)
    program.click(*SIGN_IN_WITH_BROWSER)
    poll("the browser back at the program", lambda: "returned: 200" in program.browser_said(), 60)
    program.screen("signed-in-with-browser", list_screen("Install"), limit=60)


def main():
    os.makedirs(OUTDIR, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="halvex-e2e-")
    site = program = prefix = None
    failure = None
    try:
        prefix = own_wine_prefix() if WINE else None
        site = Site(folder)
        program = Program(folder, prefix)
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
            failure += f"\nbrowser: {program.browser_said()}"
        if site:
            failure += f"\nsite log: {site.output()}"
    finally:
        if program:
            program.stop()
        if site:
            site.stop()
        if prefix:
            drop_wine_prefix(prefix)
        shutil.rmtree(folder, ignore_errors=True)
    if failure:
        print("FAILED:", failure)
        return 1
    print(f"passed; screenshots in {OUTDIR}/e2e-*.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
