"""What the live-view tests share: named checks, waiting with a deadline, and
the machine's snapshots read once they are whole."""

import os
import pty
import subprocess
import sys
import threading
import time

from PIL import Image

SKIP = 77  # CTest's skip status for these tests
failures = []


def skip(why):
    print("skipped:", why)
    sys.exit(SKIP)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def wait_for(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def snapshot(path, seconds=10.0):
    """The machine's snapshot at path, once it is there and whole."""
    picture = []

    def loaded():
        try:
            with Image.open(path) as image:
                picture.append(image.convert("RGB"))
            return True
        except (OSError, ValueError):
            return False
    return picture[0] if wait_for(loaded, seconds) else None


def tall_jpeg(path):
    """A 320x600 photograph-like JPEG: taller than the screen, so that it
    scrolls."""
    import subprocess
    subprocess.run(["convert", "-size", "320x600", "gradient:red-blue", "-quality", "90", path],
                   check=True)


class OnTerminal:
    """A program with its standard output and error stream on a
    pseudo-terminal of its own, columns wide; what the terminal receives is
    read from the master side as it comes, with the time each piece came."""

    def __init__(self, argv, env, columns=80, stdin=subprocess.PIPE):
        import fcntl
        import struct
        import termios
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.pieces = []  # (seconds since the start, bytes)
        self.start = time.monotonic()
        self.process = subprocess.Popen(argv, stdin=stdin, stdout=slave, stderr=slave, env=env)
        os.close(slave)
        self.master = master
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # the last writer has gone
                break
            if not data:
                break
            self.pieces.append((time.monotonic() - self.start, data))

    def finish(self, timeout=30):
        """The exit status and everything the terminal received."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        os.close(self.master)
        return self.process.returncode, self.received()

    def received(self):
        return b"".join(data for _, data in self.pieces)


# What a terminal must not receive from a program whose picture is elsewhere
# (a window, or no live view): a clear of the user's screen, and the PC-9801
# console's own codes.
CLEARS = (b"\x1b[2J", b"\x1b[J", b"\x1b[H", b"\x1bc", b"\x1b[?1049h")


def leaves_terminal_alone(received):
    return not any(code in received for code in CLEARS) and b"\x1b[>" not in received


def report():
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)
