#!/usr/bin/python3
"""The window view on a virtual desktop (Xvfb), as a user on a desktop sees it.

window_view_test.py DRIVER [PXV]

DRIVER is the display services' test program; PXV, when given, is run on a
tall JPEG with -W. Screenshots of the desktop are compared with the machine's
own snapshots of the same moments; keys are typed into the window through
the X server's test extension, and the window is closed as a window manager
closes it. Exit status 77 (skipped) only when no X server can be started.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from live_view_checks import (OnTerminal, check, leaves_terminal_alone, report, skip,  # noqa: E402
                              snapshot, tall_jpeg, wait_for)

try:
    from Xlib import X, XK, Xatom, display, error, protocol
    from Xlib.ext import xtest
except ImportError:
    skip("python3-xlib is not installed")

driver = sys.argv[1]
pxv = sys.argv[2] if len(sys.argv) > 2 else None


class Gone(Exception):
    """A scenario cannot go on."""


class Desktop:
    """An Xvfb server of its own, on a display number it picks itself."""

    def __init__(self, width, height):
        if shutil.which("Xvfb") is None:
            skip("Xvfb is not installed")
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            skip("Xvfb does not start")
        self.name = ":" + number
        self.x = display.Display(self.name)

    def close(self):
        self.x.close()
        self.server.terminate()
        self.server.wait()

    def title(self, w):
        """The window's title as the program gave it (UTF-8)."""
        for atom, kind in ((self.x.intern_atom("_NET_WM_NAME"), self.x.intern_atom("UTF8_STRING")),
                           (Xatom.WM_NAME, X.AnyPropertyType)):
            value = w.get_full_property(atom, kind)
            if value is not None:
                raw = value.value
                return raw.decode("utf-8", "replace") if isinstance(raw, bytes) else str(raw)
        return None

    def window(self):
        """The shown window of a program of this project: its title is
        "PROGRAM — PICTURE"."""
        def find(w):
            try:
                name = self.title(w)
                if (name and " \u2014 " in name and
                        w.get_attributes().map_state == X.IsViewable):
                    return w
                children = w.query_tree().children
            except error.XError:  # gone while we looked
                return None
            for child in children:
                found = find(child)
                if found:
                    return found
            return None
        return find(self.x.screen().root)

    def wait_window(self, what):
        """The program's window, once it is there; a failed check if it never
        comes, and the scenario ends."""
        found = []
        wait_for(lambda: found.append(self.window()) or found[-1] is not None)
        check(found[-1] is not None, what)
        if found[-1] is None:
            raise Gone(what)
        return found[-1]

    def geometry(self, w):
        g = w.get_geometry()
        at = w.translate_coords(self.x.screen().root, 0, 0)
        return -at.x, -at.y, g.width, g.height

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True)
        return Image.open(path).convert("RGB")

    def type_keys(self, window, names):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        for chord in names:  # "Down", or "Control_L+c" for keys held together
            codes = [self.x.keysym_to_keycode(XK.string_to_keysym(k)) for k in chord.split("+")]
            for code in codes:
                xtest.fake_input(self.x, X.KeyPress, code)
            for code in reversed(codes):
                xtest.fake_input(self.x, X.KeyRelease, code)
            self.x.sync()
            time.sleep(0.02)

    def close_window(self, window):
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.x.flush()


def start(desktop, argv, env=None, stdin=subprocess.PIPE):
    environment = dict(os.environ, DISPLAY=desktop.name, PC98_SCREEN="window")
    environment.pop("WAYLAND_DISPLAY", None)
    environment.update(env or {})
    # Standard input stays open and silent unless asked: the keys come from
    # the window.
    return subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=environment, text=True)


def finish(process):
    """Waits for the end with standard input still open: its end would be an
    Esc."""
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
    out, err = process.communicate()
    return process.returncode, out, err


def window_part(shot, geometry):
    x, y, w, h = geometry
    return shot.crop((x, y, x + w, y + h))


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def window_shows(desktop, work, want, geometry, scale):
    """The window holds want, each pixel a scale x scale square."""
    if want is None:
        return False
    shot_path = os.path.join(work, "desktop.png")
    big = want.resize((want.width * scale, want.height * scale), Image.NEAREST)
    return wait_for(lambda: same(window_part(desktop.screenshot(shot_path), geometry), big))


def browse_with_arrows(work):
    # A 1280x1024 desktop: the window is 640x400 doubled.
    desktop = Desktop(1280, 1024)
    try:
        snap = os.path.join(work, "browse-##.png")
        p = start(desktop, [driver, "browse", "40"], {"PC98_SNAPSHOT": snap})
        w = desktop.wait_window("the window opens")
        first = snapshot(snap.replace("##", "01"))
        check(first is not None, "first key wait")
        geometry = desktop.geometry(w)
        check(geometry[2:] == (1280, 800), f"window 1280x800, got {geometry[2:]}")
        check(window_shows(desktop, work, first, geometry, 2),
              "the window shows the screen, each pixel doubled")
        desktop.type_keys(w, ["Down"] * 10)
        down = snapshot(snap.replace("##", "11"))
        check(down is not None and not same(first, down), "ten arrow keys read, the screen scrolled")
        check(window_shows(desktop, work, down, geometry, 2), "ten lines down, the window follows")
        desktop.type_keys(w, ["Up"] * 3)
        up = snapshot(snap.replace("##", "14"))
        check(up is not None, "three more keys read")
        check(window_shows(desktop, work, up, geometry, 2), "three lines up again")
        desktop.type_keys(w, ["Escape"])
        status, out, err = finish(p)
        check(status == 0 and out == "scrolled 7\n", f"Esc ends: {status} {out!r} {err!r}")
    finally:
        desktop.close()


def tall_pixels(work):
    desktop = Desktop(1280, 1024)
    try:
        snap = os.path.join(work, "tall.png")
        p = start(desktop, [driver, "picture", "0"],
                  {"PC98_SNAPSHOT": snap, "PC98_ASPECT": "4:3"})
        want = snapshot(snap)
        check(want is not None, "4:3: key wait")
        w = desktop.wait_window("4:3: the window opens")
        geometry = desktop.geometry(w)
        check(geometry[2:] == (1280, 960), f"4:3: window 1280x960, got {geometry[2:]}")
        # Doubled, each row is 2.4 rows high: the picture's bands of 25 rows
        # are 60 rows each, every one alike, with nothing blended at their
        # edges.
        shot_path = os.path.join(work, "tall-desktop.png")
        stretched = want.resize((1280, 960), Image.NEAREST)
        check(wait_for(lambda: same(window_part(desktop.screenshot(shot_path), geometry),
                                    stretched)),
              "4:3: the screen stretched to the window's height, evenly")
        desktop.type_keys(w, ["Return"])
        status, _, err = finish(p)
        check(status == 0, f"4:3: Return ends: {status} {err!r}")
    finally:
        desktop.close()


def input_ended(work):
    """Started with standard input at its end (from a launcher, or
    </dev/null): the window stays up until a key in it ends the wait."""
    desktop = Desktop(640, 400)
    try:
        p = start(desktop, [driver, "keys", "bios", "1"], stdin=subprocess.DEVNULL)
        w = desktop.wait_window("</dev/null: the window opens")
        time.sleep(1)
        check(p.poll() is None, "</dev/null: the end of the input is no key")
        desktop.type_keys(w, ["Escape"])
        status, out, err = finish(p)
        check(status == 0 and out == "00 1b\n",
              f"</dev/null: Esc in the window: {status} {out!r} {err!r}")
    finally:
        desktop.close()


def closing(work):
    desktop = Desktop(640, 400)
    try:
        # While the picture is drawn, closing stops the program: a
        # Ctrl-Break, which its handler serves by restoring and ending.
        p = start(desktop, [driver, "work", "handler"])
        w = desktop.wait_window("work: the window opens")
        time.sleep(0.3)
        desktop.close_window(w)
        status, out, _ = finish(p)
        check(status == 1 and out == "working\nbreak: restoring\n",
              f"closing the window while drawing is a Ctrl-Break: {status} {out!r}")
        # Without one the program ends as Ctrl-C ends it.
        p = start(desktop, [driver, "work", "none"])
        w = desktop.wait_window("work, no handler: the window opens")
        time.sleep(0.3)
        desktop.close_window(w)
        status, out, _ = finish(p)
        check(status == -2 and out == "working\n",
              f"no handler: ended by the interrupt: {status} {out!r}")
        # At a key wait the picture has been seen: closing the window ends
        # the wait as Esc does, and every wait after it.
        p = start(desktop, [driver, "break"])
        w = desktop.wait_window("at the key wait: the window opens")
        time.sleep(0.3)
        desktop.close_window(w)
        status, out, _ = finish(p)
        check(status == 0 and out == "waiting\nno break\n",
              f"closing the window at a key wait is an Esc: {status} {out!r}")
        p = start(desktop, [driver, "keys", "bios", "3"])
        w = desktop.wait_window("keys: the window opens")
        time.sleep(0.3)
        desktop.type_keys(w, ["space"])
        time.sleep(0.3)
        desktop.close_window(w)
        status, out, _ = finish(p)
        check(status == 0 and out == "34 20\n00 1b\n00 1b\n",
              f"closed: the waits that follow are Esc too: {status} {out!r}")
        # Ctrl-C in the window is a Ctrl-Break, at a key wait too.
        p = start(desktop, [driver, "break"])
        w = desktop.wait_window("Ctrl-C: the window opens")
        time.sleep(0.3)
        desktop.type_keys(w, ["Control_L+c"])
        status, out, _ = finish(p)
        check(status == 1 and out == "waiting\nbreak: restoring\n",
              f"Ctrl-C in the window is a Ctrl-Break: {status} {out!r}")
    finally:
        desktop.close()


def titles(work):
    """The title names the program and what it shows; at a key wait it asks
    for a key, and it stops asking once the wait has its key."""
    desktop = Desktop(640, 400)
    try:
        p = start(desktop, [driver, "keys", "bios", "2"])
        w = desktop.wait_window("title: the window opens")
        asking = "display_driver \u2014 PC-9801 \u2014 press a key (Esc ends)"
        check(wait_for(lambda: desktop.title(w) == asking),
              f"title at a key wait: {desktop.title(w)!r}")
        p.kill()
        finish(p)
        p = start(desktop, [driver, "work", "handler"])
        w = desktop.wait_window("title while drawing: the window opens")
        time.sleep(0.5)
        check(desktop.title(w) == "display_driver \u2014 PC-9801",
              f"title while drawing: {desktop.title(w)!r}")
        desktop.close_window(w)
        finish(p)
    finally:
        desktop.close()


def pxv_tall_image(work):
    """pxv -W and -A on an image taller than the screen: the picture
    appears, the arrows scroll it, Esc ends."""
    image = os.path.join(work, "tall.jpg")
    tall_jpeg(image)
    for display in ("-W", "-A"):
        desktop = Desktop(640, 400)
        try:
            snap = os.path.join(work, f"pxv{display}-##.png")
            p = start(desktop, [pxv, display, image], {"PC98_SNAPSHOT": snap})
            first = snapshot(snap.replace("##", "01"), 30)
            check(first is not None, f"pxv {display}: key wait")
            w = desktop.wait_window(f"pxv {display}: the window opens")
            geometry = desktop.geometry(w)
            check(window_shows(desktop, work, first, geometry, 1),
                  f"pxv {display}: the window shows the image")
            desktop.type_keys(w, ["Up"] * 20)
            last = snapshot(snap.replace("##", "21"))
            check(last is not None and not same(first, last),
                  f"pxv {display}: the arrows scroll the image")
            check(window_shows(desktop, work, last, geometry, 1),
                  f"pxv {display}: the window follows the scrolling")
            desktop.type_keys(w, ["Escape"])
            status, _, err = finish(p)
            check(status == 0, f"pxv {display}: Esc ends: {status} {err!r}")
        finally:
            desktop.close()


def pxv_from_a_terminal(work):
    """pxv -W started from a terminal on a desktop: the window's title names
    the picture and, at the key wait, says that a key ends it; closing the
    window then ends the run as Esc does. The terminal is the user's: it
    gets the bell and the cursor's codes, and no clear and none of the
    PC-9801 console's own codes."""
    desktop = Desktop(640, 400)
    try:
        image = os.path.join(work, "titled.jpg")
        tall_jpeg(image)
        environment = dict(os.environ, DISPLAY=desktop.name, PC98_SCREEN="window")
        environment.pop("WAYLAND_DISPLAY", None)
        run = OnTerminal([pxv, "-W", image], environment)
        w = desktop.wait_window("pxv on a terminal: the window opens")
        asking = "pxv \u2014 titled.jpg \u2014 press a key (Esc ends)"
        check(wait_for(lambda: desktop.title(w) == asking, 30),
              f"pxv: the title at the key wait: {desktop.title(w)!r}")
        desktop.close_window(w)
        status, received = run.finish()
        check(status == 0, f"pxv: closing the window at the key wait ends with 0: {status}")
        check(leaves_terminal_alone(received), f"pxv: the terminal left alone: {received!r}")
        check(b"\x07" in received and b"\x1b[?25l" in received and
              received.rstrip(b"\r\n").endswith(b"\x1b[?25h\x1b[m"),
              f"pxv: the bell, and the cursor hidden and shown again: {received!r}")
    finally:
        desktop.close()


def pxv_closed_while_decoding(work):
    """The JPEG comes slowly through a pipe: the title names standard input,
    and closing the window before the picture is whole is a Ctrl-Break
    (status 1)."""
    desktop = Desktop(640, 400)
    try:
        # Noise, so that the file is some blocks of pxv's reads long.
        image = os.path.join(work, "piped.jpg")
        subprocess.run(["convert", "-size", "640x800", "xc:gray", "+noise", "Random",
                        "-quality", "95", image], check=True)
        with open(image, "rb") as f:
            data = f.read()
        first = 3 * len(data) // 4
        p = subprocess.Popen([pxv, "-W", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE,
                             env=dict(os.environ, DISPLAY=desktop.name, PC98_SCREEN="window"))
        p.stdin.write(data[:first])
        p.stdin.flush()
        w = desktop.wait_window("pxv -: the window opens")
        check(wait_for(lambda: desktop.title(w) == "pxv \u2014 standard input"),
              f"pxv -: the title while decoding: {desktop.title(w)!r}")
        desktop.close_window(w)
        time.sleep(0.3)
        try:  # the rest, unless the program has already ended
            p.stdin.write(data[first:])
            p.stdin.close()
        except BrokenPipeError:
            pass
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
        err = p.stderr.read().decode()
        check(p.returncode == 1, f"pxv -: closed while decoding, a Ctrl-Break: {p.returncode} {err!r}")
    finally:
        desktop.close()


def pxv_without_sdl2(work):
    """On a desktop, but with no SDL2 to be loaded: one line says so, and the
    run goes on without a window (the key wait reads standard input, whose
    end is an Esc); with PC98_SCREEN=window too, which adds its own line."""
    desktop = Desktop(640, 400)
    try:
        image = os.path.join(work, "nosdl.jpg")
        tall_jpeg(image)
        for screen, lines in (("", 1), ("window", 2)):
            snap = os.path.join(work, f"nosdl{screen}.png")
            environment = dict(os.environ, DISPLAY=desktop.name, PC98_SCREEN=screen,
                               PC98_SNAPSHOT=snap,
                               PC98_SDL2=os.path.join(work, "no-such-libSDL2.so.0"))
            done = subprocess.run([pxv, "-W", image], stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, env=environment, timeout=30)
            said = [line for line in done.stderr.splitlines() if not line.startswith("PXV ")]
            check(done.returncode == 0 and len(said) == lines and
                  said[0].startswith("pxv: no window: ") and "no-such-libSDL2.so.0" in said[0],
                  f"no SDL2 (PC98_SCREEN={screen!r}): {done.returncode} {done.stderr!r}")
            check(snapshot(snap, 1) is not None, f"no SDL2 (PC98_SCREEN={screen!r}): the picture")
            check(desktop.window() is None, f"no SDL2 (PC98_SCREEN={screen!r}): no window")
    finally:
        desktop.close()


with tempfile.TemporaryDirectory() as work:
    for scenario in ([browse_with_arrows, tall_pixels, input_ended, closing, titles] +
                     ([pxv_tall_image, pxv_from_a_terminal, pxv_closed_while_decoding,
                       pxv_without_sdl2] if pxv else [])):
        try:
            scenario(work)
        except Gone:
            pass

report()
