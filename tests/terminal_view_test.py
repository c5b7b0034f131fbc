#!/usr/bin/python3
"""The terminal view in a terminal of its own (a detached tmux), as a user
over SSH sees it.

terminal_view_test.py DRIVER [PXV]

The pane's cells, read back with their colours, are turned into a picture
and held against the machine's own snapshot of the same moment, reduced
independently (by the mean of the light, as the view does). Keys are typed
into the pane. After each run the pane must be
as it was: main screen, cursor shown, the line discipline back in canonical
mode with echo, and what the program wrote is there to read. Exit status 77
(skipped) only when tmux cannot run at all.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from array import array

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from live_view_checks import (OnTerminal, check, leaves_terminal_alone, report, skip,  # noqa: E402
                              snapshot, tall_jpeg, wait_for)

COLUMNS, ROWS = 80, 24
GAMMA = 2.2  # the monitor's, unless PC98_GAMMA says otherwise

driver = sys.argv[1]
pxv = sys.argv[2] if len(sys.argv) > 2 else None

if shutil.which("tmux") is None:
    skip("tmux is not installed")


# What the pane's shell does after the program: its status and the line
# discipline's state, on two lines.
AFTER = ("echo \"status $?\"; stty -a | tr ' ;' '\\n\\n' | "
         "grep -x -e -icanon -e icanon -e -echo -e echo | tr '\\n' ' '; echo")


class Pane:
    """A detached tmux session on a server of its own, running one command,
    or (command None) an interactive shell with job control."""

    def __init__(self, command, env):
        self.socket = f"pxv-test-{os.getpid()}-{time.monotonic_ns()}"
        settings = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        clean = f"env -u DISPLAY -u WAYLAND_DISPLAY {settings}"
        if command is None:
            argv = ["sh", "-c", f"{clean} PS1='$ ' bash --norc --noprofile -i"]
        else:
            # The shell outlives a Ctrl-C meant for the program.
            argv = ["sh", "-c", f"trap : INT; {clean} {command}; {AFTER}; sleep 600"]
        r = subprocess.run(self.tmux("new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS),
                                     *argv), capture_output=True, text=True)
        if r.returncode != 0:
            skip("tmux does not start: " + r.stderr.strip())

    def tmux(self, *args):
        return ["tmux", "-L", self.socket, "-f", "/dev/null", *args]

    def run(self, *args):
        return subprocess.run(self.tmux(*args), capture_output=True, text=True).stdout

    def cells(self):
        return self.run("capture-pane", "-p", "-e")

    def text(self):
        return self.run("capture-pane", "-p")

    def flags(self):
        return self.run("display-message", "-p", "#{cursor_flag} #{alternate_on}").strip()

    def keys(self, *names):
        for name in names:
            self.run("send-keys", name)
            time.sleep(0.02)

    def type(self, line):
        self.run("send-keys", "-l", line)
        self.run("send-keys", "Enter")

    def close(self):
        self.run("kill-server")


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def picture_of(capture):
    """The pane's upper half blocks as pixels: two a cell, in their colours."""
    rows = capture.split("\n")[:ROWS - 1]
    image = Image.new("RGB", (COLUMNS, 2 * len(rows)))
    fg = bg = (0, 0, 0)  # tmux sends a colour when it changes, across lines too
    for y, line in enumerate(rows):
        x, i = 0, 0
        while i < len(line) and x < COLUMNS:
            m = SGR.match(line, i)
            if m:
                p = [int(v) if v else 0 for v in m.group(1).split(";")]
                j = 0
                while j < len(p):
                    if p[j] in (38, 48) and j + 4 < len(p) and p[j + 1] == 2:
                        colour = tuple(p[j + 2:j + 5])
                        fg, bg = (colour, bg) if p[j] == 38 else (fg, colour)
                        j += 5
                    else:
                        if p[j] == 0:
                            fg = bg = (0, 0, 0)
                        j += 1
                i = m.end()
                continue
            ch = line[i]
            image.putpixel((x, 2 * y), fg if ch == "\u2580" else bg)
            image.putpixel((x, 2 * y + 1), bg)
            x += 1
            i += 1
    return image


def light_box(image, size):
    """image reduced to size, each pixel the value of the mean light of what
    it covers."""
    to_light = [(v / 255) ** GAMMA for v in range(256)]
    bands = []
    for band in image.split():
        light = array("f", (to_light[v] for v in band.tobytes()))
        small = Image.frombytes("F", band.size, light.tobytes()).resize(size, Image.BOX)
        bands.append(Image.frombytes("L", size, bytes(
            min(255, int(255 * max(l, 0) ** (1 / GAMMA) + 0.5)) for l in small.getdata())))
    return Image.merge("RGB", bands)


def expected(snap):
    """The snapshot as an 80x24 terminal should show it: the screen's shape
    kept in 80 x 46 half cells, 74 x 46, three columns in."""
    area = Image.new("RGB", (COLUMNS, 2 * (ROWS - 1)))
    area.paste(light_box(snap, (74, 46)), (3, 0))
    return area


def close_to(a, b, limit=3.0):
    diff = ImageChops.difference(a, b).convert("L")
    return sum(diff.getdata()) / (diff.width * diff.height) < limit


def pane_shows(pane, snap):
    if snap is None:
        return False
    want = expected(snap)
    return wait_for(lambda: close_to(picture_of(pane.cells()), want))


def restored(pane, name):
    check(wait_for(lambda: "status" in pane.text()), f"{name}: the program ends")
    check(pane.flags() == "1 0", f"{name}: main screen and cursor back ({pane.flags()})")
    check(re.search(r"(?m)^icanon echo\s*$", pane.text()) is not None,
          f"{name}: no raw mode left")


def browse(work):
    snap = os.path.join(work, "browse-##.png")
    pane = Pane(f"{driver} browse 40", {"PC98_SCREEN": "terminal", "PC98_SNAPSHOT": snap})
    try:
        first = snapshot(snap.replace("##", "01"))
        check(first is not None, "first key wait")
        check(pane.flags() == "0 1", "the picture is on the alternate screen, no cursor")
        check(pane_shows(pane, first), "the cells show the screen in colour")
        pane.keys(*["Down"] * 10)
        down = snapshot(snap.replace("##", "11"))
        check(down is not None and not close_to(expected(first), expected(down), 1),
              "ten arrow keys read, the screen scrolled")
        check(pane_shows(pane, down), "the cells follow the scrolling")
        pane.keys("Escape")
        restored(pane, "Esc")
        check("scrolled 10" in pane.text(), "what the program wrote is left to read")
    finally:
        pane.close()


def held_key(work):
    """Keys come faster than the picture is drawn (a held arrow's repeat):
    every one of them moves the picture a line, and the cells end on the
    last."""
    snap = os.path.join(work, "held-##.png")
    pane = Pane(f"{driver} browse 100", {"PC98_SCREEN": "terminal", "PC98_SNAPSHOT": snap})
    try:
        check(snapshot(snap.replace("##", "01")) is not None, "held: first key wait")
        pane.run("send-keys", *(["Down"] * 60 + ["Up"] * 25))
        last = snapshot(snap.replace("##", "86"))
        check(last is not None, "held: all 85 keys read")
        check(pane_shows(pane, last), "held: the cells show the last")
        pane.keys("Escape")
        restored(pane, "held")
        check("scrolled 35" in pane.text(), "held: each key moved one line")
    finally:
        pane.close()


def default_choice(work):
    # No desktop and the output a terminal: the terminal view, unasked; and
    # when a window is asked for, with a word that there is none.
    for screen in ["", "window"]:
        pane = Pane(f"{driver} picture 0", {"PC98_SCREEN": screen} if screen else {})
        try:
            check(wait_for(lambda: pane.flags() == "0 1"), f"{screen or 'default'}: terminal view")
            pane.keys("Enter")
            restored(pane, screen or "default")
            said = "PC98_SCREEN=window: no window can be opened here" in pane.text()
            check(said == bool(screen), f"{screen or 'default'}: a note only when asked")
        finally:
            pane.close()


def ctrl_break(work):
    pane = Pane(f"{driver} break", {"PC98_SCREEN": "terminal"})
    try:
        check(wait_for(lambda: pane.flags() == "0 1"), "break: the terminal view")
        time.sleep(0.2)
        pane.keys("C-c")
        restored(pane, "Ctrl-Break with a handler")
        text = pane.text()
        check("break: restoring" in text and "status 1" in text,
              "the handler ran and ended with status 1")
    finally:
        pane.close()
    pane = Pane(f"{driver} keys bios 3", {"PC98_SCREEN": "terminal"})
    try:
        check(wait_for(lambda: pane.flags() == "0 1"), "keys: the terminal view")
        pane.keys("Up")
        time.sleep(0.2)
        pane.keys("C-c")
        restored(pane, "Ctrl-C without a handler")
        check("status 130" in pane.text(), "ended by the interrupt")
    finally:
        pane.close()


def stop_and_continue(work):
    """Ctrl-Z gives the shell its terminal back; fg brings the picture back."""
    snap = os.path.join(work, "stopped.png")
    pane = Pane(None, {})
    try:
        pane.type(f"PC98_SCREEN=terminal PC98_SNAPSHOT={snap} {driver} picture 0")
        picture = snapshot(snap)
        check(picture is not None and wait_for(lambda: pane.flags() == "0 1"),
              "stop: the terminal view")
        pane.keys("C-z")
        check(wait_for(lambda: "Stopped" in pane.text()), "Ctrl-Z stops the program")
        check(pane.flags() == "1 0", f"stopped: main screen and cursor back ({pane.flags()})")
        pane.type("fg")
        check(wait_for(lambda: pane.flags() == "0 1"), "fg: the picture's screen again")
        check(pane_shows(pane, picture), "fg: the picture drawn again, whole")
        pane.keys("Enter")
        pane.type(AFTER)
        restored(pane, "after fg")
    finally:
        pane.close()


def pxv_tall_image(work):
    image = os.path.join(work, "tall.jpg")
    tall_jpeg(image)
    for display in ("-W", "-A"):
        snap = os.path.join(work, f"pxv{display}-##.png")
        pane = Pane(f"{pxv} {display} {image}", {"PC98_SCREEN": "terminal", "PC98_SNAPSHOT": snap})
        name = f"pxv {display}"
        try:
            first = snapshot(snap.replace("##", "01"), 30)
            check(pane_shows(pane, first), f"{name}: the cells show the image")
            asking = "pxv \u2014 tall.jpg \u2014 press a key (Esc ends)"
            check(wait_for(lambda: pane.text().rstrip("\n").split("\n")[-1].strip() == asking),
                  f"{name}: the last line asks for a key: {pane.text().splitlines()[-1:]!r}")
            pane.keys(*["Up"] * 20)
            last = snapshot(snap.replace("##", "21"))
            check(last is not None and not close_to(expected(first), expected(last), 1),
                  f"{name}: the arrows scroll the image")
            check(pane_shows(pane, last), f"{name}: the cells follow")
            pane.keys("Escape")
            restored(pane, name)
            check("press a key" not in pane.text(), f"{name}: the prompt is not left behind")
        finally:
            pane.close()


def no_live_view(work):
    """PC98_SCREEN=none on a terminal: the terminal is the user's, not the
    PC-9801's text screen. It gets the bell and the cursor's own codes, and
    no clear and none of the PC-9801 console's codes."""
    image = os.path.join(work, "tall.jpg")
    tall_jpeg(image)
    environment = dict(os.environ, PC98_SCREEN="none")
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    run = OnTerminal([pxv, "-W", image], environment, stdin=subprocess.DEVNULL)
    status, received = run.finish()
    check(status == 0, f"none: the end of the input ends the wait: {status}")
    check(leaves_terminal_alone(received), f"none: the terminal left alone: {received!r}")
    check(received.endswith(b"\x1b[?25l\x07\r\n\x1b[?25h\x1b[m"),
          f"none: the bell, the cursor hidden and shown: {received!r}")
    # Ended by a signal at its key wait, the program still shows the cursor
    # it hid.
    run = OnTerminal([pxv, "-W", image], environment)
    check(wait_for(lambda: b"\x07" in run.received(), 30), "none, killed: the key wait")
    run.process.terminate()
    status, received = run.finish()
    check(status == -15 and received.endswith(b"\x1b[?25l\x07\r\n\x1b[?25h"),
          f"none, killed: the cursor shown again: {status} {received!r}")


def output_redirected(work):
    """pxv -W photo.jpg > log: the picture goes to the terminal, what the
    program writes to the file. With standard input at its end too, the keys
    come from the terminal, and the end of the input is no Esc."""
    image = os.path.join(work, "tall.jpg")
    tall_jpeg(image)
    for name, stdin in [("> log", ""), ("</dev/null > log", "</dev/null")]:
        snap = os.path.join(work, "redirected-##.png")
        log = os.path.join(work, "log.txt")
        pane = Pane(f"{pxv} -W {image} {stdin} > {log}", {"PC98_SNAPSHOT": snap})
        try:
            first = snapshot(snap.replace("##", "01"), 30)
            check(pane_shows(pane, first), f"{name}: the cells show the image")
            pane.keys(*["Up"] * 5)
            last = snapshot(snap.replace("##", "06"))
            check(last is not None and pane_shows(pane, last), f"{name}: the arrows scroll it")
            check(pane.flags() == "0 1", f"{name}: still shown after the keys")
            pane.keys("Escape")
            restored(pane, name)
            with open(log, "rb") as f:
                written = f.read()
            check(written == b"\x1b[2J\x1b[>5h\x1b[>1h\n\a\n\x1b[2J\n\x1b[>5l\x1b[m\x1b[>1l\n",
                  f"{name}: the program's output is in the file: {written!r}")
            check("status 0" in pane.text(), f"{name}: Esc ends with status 0")
        finally:
            pane.close()
            if os.path.exists(log):
                os.remove(log)


def failure(work):
    """A JPEG cut short fails in the middle of the picture: the terminal comes
    back with the error on it."""
    image = os.path.join(work, "cut.jpg")
    tall_jpeg(image)
    with open(image, "rb") as f:
        data = f.read()
    with open(image, "wb") as f:
        f.write(data[:len(data) // 2])
    pane = Pane(f"{pxv} -W {image}", {"PC98_SCREEN": "terminal"})
    try:
        restored(pane, "a failure")
        text = pane.text()
        check("status 1" in text, "the failure ends with status 1")
        check(re.search(r"(?m)^PXV .*\n(.*\S.*\n)+status 1", text) is not None,
              "its message is on the screen after the banner: " + repr(text.strip()))
    finally:
        pane.close()


with tempfile.TemporaryDirectory() as work:
    browse(work)
    held_key(work)
    default_choice(work)
    ctrl_break(work)
    stop_and_continue(work)
    if pxv:
        pxv_tall_image(work)
        no_live_view(work)
        output_redirected(work)
        failure(work)

report()
