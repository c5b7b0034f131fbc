#!/usr/bin/env python3
"""Nothing of the programs runs before main.

The functions the loader calls at start-up (.preinit_array, .init_array,
.ctors) must all be the C runtime's, the linked-in C++ runtime's or the
sanitizers'. A static object with a constructor, or a file-scope variable
with dynamic initialization (a std::string among them), would add one of
the program's own.

    static_init_test.py PROGRAM...
"""
import re
import shutil
import struct
import subprocess
import sys

# frame_dummy (crt), the CPU feature probe (libgcc), the C++ runtime's
# exception memory pool (eh_alloc.cc), and the sanitizers': their
# runtimes' files and entry, clang's module constructors, and GCC's,
# which run at priority 99, before every other one.
ALLOWED = re.compile(
    r"(frame_dummy|__cpu_indicator_init|_GLOBAL__sub_I_eh_alloc\.cc"
    r"|_GLOBAL__sub_I_(sanitizer|asan|lsan|ubsan|tsan)_[a-z_]*\.cpp"
    r"|__(asan|tsan)_init|(asan|sancov|ubsan|tsan)\.module_ctor.*|_sub_I_00099_[0-9]+)")
SECTIONS = (".preinit_array", ".init_array", ".ctors")


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def sections(program):
    """name -> (address, file offset, size)"""
    found = {}
    for line in run("readelf", "-S", "-W", program).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if m and m.group(1) in SECTIONS:
            found[m.group(1)] = tuple(int(g, 16) for g in m.group(2, 3, 4))
    return found


def relocations(program):
    """slot address -> target address (int) or symbol name (str)"""
    found = {}
    for line in run("readelf", "-r", "-W", program).splitlines():
        f = line.split()
        if len(f) < 4 or not re.fullmatch(r"[0-9a-f]{8,16}", f[0]):
            continue
        slot = int(f[0], 16)
        if f[2].endswith("_RELATIVE"):
            found[slot] = int(f[3], 16)
        elif len(f) >= 5:
            found[slot] = f[4].split("@")[0]
    return found


def functions(program):
    """address -> name of a function defined there"""
    names = {}
    for line in run("nm", program).splitlines():
        f = line.split()
        if len(f) == 3 and f[1] in "tTiW":
            names.setdefault(int(f[0], 16), f[2])
    return names


def check(program):
    names = functions(program)
    if not names:
        print(f"skipped: {program} has no symbol table")
        sys.exit(77)
    relocated = relocations(program)
    data = open(program, "rb").read()
    entries = []
    for section, (address, offset, size) in sections(program).items():
        for i in range(0, size, 8):
            target = relocated.get(address + i)
            if target is None:
                target = struct.unpack_from("<Q", data, offset + i)[0]
            if target in (0, 2**64 - 1):
                continue  # the ends of a .ctors list
            if isinstance(target, int):
                target = names.get(target, f"an unnamed function at {target:#x}")
            entries.append((section, target))
    return entries


def main():
    if not (shutil.which("readelf") and shutil.which("nm")):
        print("skipped: readelf or nm is not installed")
        return 77
    failures = 0
    for program in sys.argv[1:]:
        for section, entry in check(program):
            if ALLOWED.fullmatch(entry):
                continue
            print(f"FAIL {program} runs {entry} before main ({section})")
            failures += 1
    if failures:
        return 1
    print("ok   nothing of ours before main")
    return 0


if __name__ == "__main__":
    sys.exit(main())
