"""What the live-view tests share: named checks, waiting with a deadline, and
the machine's snapshots read once they are whole."""

import sys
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


def report():
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)
