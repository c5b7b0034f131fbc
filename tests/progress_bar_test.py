#!/usr/bin/python3
"""The progress bars of both programs on a terminal: a pseudo-terminal of a
set width, read from its master side as the bytes come.

progress_bar_test.py PXV PXC

On a terminal a bar fits its line (at most columns - 1 marks of each kind,
as specified where that fits), moves as the work goes on, and ends its line.
Into a pipe the bytes stay as specified.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from live_view_checks import OnTerminal, check, report  # noqa: E402

pxv, pxc = sys.argv[1], sys.argv[2]

# The bar on a terminal: the row of "o" marks, a carriage return, the "O"
# marks over it, the line's end (the terminal's own CR LF).
BAR = re.compile(rb"\n(o*)\r(O*)\r\n")


def picture(work, name, size, gray=False):
    """A photograph-like picture of size in the file name: a JPEG for pxv,
    PPM or PGM for pxc."""
    path = os.path.join(work, name)
    colour = ["-colorspace", "gray"] if gray else []
    subprocess.run(["convert", "-size", size, "gradient:red-blue", "-attenuate", "0.3",
                    "+noise", "Gaussian", *colour, "-quality", "90", path], check=True)
    return path


def on_terminal(argv, columns=80):
    run = OnTerminal(argv, dict(os.environ), columns=columns, stdin=subprocess.DEVNULL)
    status, received = run.finish()
    return status, received, run


def bar_of(received):
    """The "o" and "O" marks of the one bar the terminal received, or
    None."""
    bars = [bar for bar in BAR.findall(received) if bar != (b"", b"")]
    return (len(bars[0][0]), len(bars[0][1])) if len(bars) == 1 else None


def fits_and_ends(work):
    small = picture(work, "small.jpg", "640x400")
    tall = picture(work, "tall.jpg", "1000x3000")
    small_ppm = picture(work, "small.ppm", "640x400")
    gray_pgm = picture(work, "gray.pgm", "640x400", gray=True)
    tall_ppm = picture(work, "tall.ppm", "1000x3000")
    out = os.path.join(work, "out")
    for name, argv, columns, marks in [
        ("pxv 640x400", [pxv, "-P", small, out], 80, (50, 50)),
        ("pxv 640x400 -M", [pxv, "-M", small, out], 80, (50, 50)),
        ("pxv 640x400 on 40 columns", [pxv, "-G", small, out], 40, (39, 39)),
        ("pxv 3000 rows", [pxv, "-P", tall, out], 80, (79, 79)),
        ("pxv -q into FAL: no O marks", [pxv, "-q", "16", small, out], 80, (50, 0)),
        ("pxc 400 rows", [pxc, small_ppm, out], 80, (25, 25)),
        # A gray JPEG has MCU rows of 8: its marks run on to twice the row.
        ("pxc gray 400 rows", [pxc, gray_pgm, out], 80, (25, 50)),
        # 187 "o" and 188 "O" scaled alike.
        ("pxc 3000 rows", [pxc, tall_ppm, out], 80, (78, 79)),
    ]:
        status, received, _ = on_terminal(argv, columns)
        check(status == 0 and bar_of(received) == marks,
              f"{name}: {marks} marks, the line ended: {status} {bar_of(received)} "
              f"{received[-120:]!r}")


def moves(work):
    """A MAG file's work goes on after the last row is in (its palette, then
    every row mapped and written): the marks come in many pieces, the last of
    them late in the run, not all at once at its end."""
    tall = picture(work, "moving.jpg", "1000x3000")
    status, received, run = on_terminal([pxv, "-M", tall, os.path.join(work, "m.mag")])
    times = [t for t, data in run.pieces if b"O" in data]
    end = run.pieces[-1][0] if run.pieces else 0
    check(status == 0 and bar_of(received) == (79, 79), f"-M: 79 marks: {bar_of(received)}")
    check(len(times) >= 5, f"-M: the marks come in {len(times)} pieces")
    check(len(times) >= 2 and times[-1] - times[0] >= (end - times[0]) / 3,
          f"-M: spread over the run: {times[:1]} ... {times[-1:]}, the end at {end:.3f}")


def message_between(work):
    """The library's caution comes while the bar is drawn: it stands on a
    line of its own, and the bar goes on below it."""
    ppm = picture(work, "coarse.ppm", "640x400")
    status, received, _ = on_terminal([pxc, "-Q", "10", ppm, os.path.join(work, "q.jpg")])
    text = received.decode("latin-1")
    caution = "\r\nCaution: quantization tables are too coarse for baseline JPEG\r\n"
    check(status == 0 and caution in text, f"-Q 10: the caution on its own line: {text!r}")
    after = text[text.find(caution) + len(caution):] if caution in text else ""
    check(re.fullmatch(r"o{25}\rO{25}\r\n", after) is not None,
          f"-Q 10: the whole bar again below it: {after!r}")


def pipe_keeps_the_bytes(work):
    """Standard output a pipe: the bytes as specified, whatever the size."""
    tall = picture(work, "piped.jpg", "1000x3000")
    done = subprocess.run([pxv, "-P", tall, os.path.join(work, "p.ppm")], capture_output=True)
    want = b"\r\nJPEG ==> PPM\r\n\x1b[s\n" + b"o" * 375 + b"\x1b[u\n" + b"O" * 375
    check(done.returncode == 0 and done.stdout == want,
          f"a pipe: the specified bytes: {done.stdout[-40:]!r}")


with tempfile.TemporaryDirectory() as work:
    fits_and_ends(work)
    moves(work)
    message_between(work)
    pipe_keeps_the_bytes(work)

report()
