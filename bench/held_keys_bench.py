"""held_keys_bench.py PHOTO KEYS PXV...: see held_keys_bench.sh."""

import os
import statistics
import subprocess
import sys
import time

photo, keys, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
RUNS = 5


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", *args],
                          capture_output=True, text=True)


def burst(pxv, columns, rows):
    """Seconds from the burst of keys to the end of the program."""
    socket = f"held-keys-{os.getpid()}-{time.monotonic_ns()}"
    command = (f"env -u DISPLAY -u WAYLAND_DISPLAY PC98_SCREEN=terminal {pxv} -W {photo}; "
               f"tmux -L {socket} wait-for -S ended; sleep 60")
    tmux(socket, "new-session", "-d", "-x", str(columns), "-y", str(rows), "sh", "-c", command)
    try:
        end = time.monotonic() + 20
        while tmux(socket, "display-message", "-p", "#{alternate_on}").stdout.strip() != "1":
            if time.monotonic() > end:
                raise RuntimeError("no picture")
            time.sleep(0.05)
        time.sleep(1.5)  # decoded, at the key wait
        start = time.monotonic()
        tmux(socket, "send-keys", *(["Up"] * keys + ["Escape"]))
        tmux(socket, "wait-for", "ended")
        return time.monotonic() - start
    finally:
        tmux(socket, "kill-server")


for columns, rows in [(80, 24), (200, 60)]:
    print(f"== {keys} up arrows and Esc, terminal {columns}x{rows}, {RUNS} runs")
    for pxv in programs:
        times = [burst(pxv, columns, rows) for _ in range(RUNS)]
        print(f"  {pxv:40s} median {statistics.median(times):6.2f} s  "
              f"(min {min(times):.2f}, max {max(times):.2f})")
