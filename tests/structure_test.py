#!/usr/bin/env python3
"""The structure the README's map describes, as the sources have it.

- Layers: a folder's sources include only its own folder and the folders
  beneath it in the map, and the product's folders hold no test scaffolding
  (tests, their harnesses and drivers live in tests/, unit tests beside the
  code as *_test.cc).
- Settings live in each run's context: the programs' headers declare no
  extern variables, getopt's option_index and option_argument apart.
- Each module operation is named after its module: the functions a module
  installs in its table are defined in one file each, and no free function
  is named as the table's field (a class's member may be).
- The three board displays share their body: no run of 10 or more lines of
  the same shape stands in two of them.

    structure_test.py ROOT
"""
import importlib.util
import os
import re
import sys

# What each folder may include, beside itself: the folders beneath it.
BENEATH = {
    "platform/dos": [],
    "platform/pc98": ["platform/dos"],
    "common": ["platform/dos"],
    "viewer/core": ["common", "platform/dos"],
    "viewer/palette": ["common", "platform/dos"],
    "viewer/writers": ["viewer/core", "viewer/palette", "common", "platform/dos"],
    "viewer/display": ["viewer/core", "viewer/palette", "common", "platform/pc98",
                       "platform/dos"],
    "viewer/color": ["viewer/core", "readers/core", "common", "platform/dos"],
    "viewer/fit": ["viewer/core", "common", "platform/dos"],
    "viewer": ["viewer/writers", "viewer/display", "viewer/color", "viewer/fit", "viewer/palette",
               "viewer/core", "readers", "readers/core", "common", "platform/pc98", "platform/dos"],
    "readers/core": ["common", "platform/dos"],
    "readers": ["readers/core", "common", "platform/dos"],
    "encoder/core": ["readers/core", "common", "platform/dos"],
    "encoder": ["encoder/core", "readers", "readers/core", "common", "platform/dos"],
}
PROGRAM_MAINS = {"viewer/pxv_main.cc", "encoder/pxc_main.cc"}
PROGRAM_HEADERS = ("common", "viewer", "encoder")
GETOPT = {"option_index", "option_argument"}
OPERATIONS = ("open_output", "set_colormap", "write_rows", "close_output", "open_input",
              "read_row", "close_input")
MODULE_FOLDERS = ("viewer/writers", "viewer/display", "readers")
BOARD_DISPLAYS = ("viewer/display/hpf_display.cc", "viewer/display/spf_display.cc",
                  "viewer/display/shazou_display.cc")
LIKE_LINES = 10


def load_scanner():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "function_length_test.py")
    found = importlib.util.spec_from_file_location("function_length", path)
    scanner = importlib.util.module_from_spec(found)
    found.loader.exec_module(scanner)
    return scanner


def product_files(root):
    """path relative to root -> text, for the sources of the layer folders"""
    files = {}
    for folder in BENEATH:
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            if re.search(r"\.(cc|h|inc)$", name):
                with open(os.path.join(directory, name), encoding="utf-8") as f:
                    files[f"{folder}/{name}"] = f.read()
    return files


def is_test(path):
    return path.endswith("_test.cc")


def check_layers(files, scanner):
    failures = []
    for path, text in files.items():
        folder = os.path.dirname(path)
        code = scanner.blank(text)
        if not is_test(path):
            if "gtest" in text and "#include" in text and re.search(r"#include\s*<gtest", text):
                failures.append(f"{path} is test scaffolding in the product's folders")
            if path not in PROGRAM_MAINS and re.search(r"\bint\s+main\s*\(", code):
                failures.append(f"{path} is a program of its own in the product's folders")
        if is_test(path):
            continue  # a unit test may read back with any part of the tree
        for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
            where = os.path.dirname(included)
            if where == folder:
                continue
            if where not in BENEATH[folder]:
                failures.append(f"{path} includes {included}, which is not beneath {folder}")
    return failures


def check_settings(files, scanner):
    failures = []
    for path, text in files.items():
        if not path.endswith(".h") or not path.startswith(PROGRAM_HEADERS):
            continue
        code = scanner.blank(text)
        for declaration in re.findall(r"^\s*extern\s+(?!\")([^;(]*);", code, re.M):
            name = re.findall(r"\w+", declaration)[-1]
            if name not in GETOPT:
                failures.append(f"{path} declares the process-wide variable {name}")
    return failures


def check_operation_names(files, scanner):
    defined = {}  # function name -> files defining it
    installed = set()
    for path, text in files.items():
        if not path.startswith(MODULE_FOLDERS) or is_test(path):
            continue
        code = scanner.blank(text)
        for name, _, _ in scanner.functions(text):
            defined.setdefault(name, set()).add(path)
        for field, value in re.findall(r"\.(\w+)\s*=\s*([^;]+);", code):
            if field in OPERATIONS:
                installed.update(re.findall(r"[A-Za-z_]\w*", value))
    failures = []
    for name in sorted(installed | set(OPERATIONS)):
        places = defined.get(name, set())
        if name in OPERATIONS:
            free = sorted(p for p in places if free_definition(scanner.blank(files[p]), name))
            if free:
                failures.append(f"{name} is defined as a function in {', '.join(free)}")
        elif len(places) > 1:
            failures.append(f"the operation {name} is defined in {', '.join(sorted(places))}")
    return failures


def free_definition(code, name):
    """Whether code defines a function name outside any class: a head
    whose name is not qualified (X::name) and is followed by its body."""
    pattern = r"(?<![\w:])(?<!::\s)" + name + r"\s*\([^;{}]*\)[^;{}()]*\{"
    return any(not re.search(r"::\s*$", code[:m.start()]) for m in re.finditer(pattern, code))


def shapes(text, scanner):
    """Each non-blank line of code with its names, numbers and strings
    replaced by placeholders, with its line number."""
    out = []
    for number, line in enumerate(scanner.blank(text).split("\n"), 1):
        shape = re.sub(r"\b0[xX][0-9a-fA-F]+\b|\b\d+\b", "0", line)
        shape = re.sub(r"[A-Za-z_]\w*", "a", shape)
        shape = re.sub(r"\s+", "", shape)
        if shape:
            out.append((shape, number))
    return out


def longest_common_run(a, b):
    """The longest run of equal shapes in a and b: (length, line in a, line in b)."""
    best = (0, 0, 0)
    previous = [0] * (len(b) + 1)
    for i in range(1, len(a) + 1):
        current = [0] * (len(b) + 1)
        for j in range(1, len(b) + 1):
            if a[i - 1][0] == b[j - 1][0]:
                current[j] = previous[j - 1] + 1
                if current[j] > best[0]:
                    best = (current[j], a[i - current[j]][1], b[j - current[j]][1])
        previous = current
    return best


def check_board_displays(files, scanner):
    failures = []
    shaped = {path: shapes(files[path], scanner) for path in BOARD_DISPLAYS}
    for i, first in enumerate(BOARD_DISPLAYS):
        for second in BOARD_DISPLAYS[i + 1:]:
            length, at_first, at_second = longest_common_run(shaped[first], shaped[second])
            if length >= LIKE_LINES:
                failures.append(f"{first}:{at_first} and {second}:{at_second} share {length} "
                                "lines of one shape")
    return failures


def main():
    root = sys.argv[1]
    scanner = load_scanner()
    files = product_files(root)
    failures = []
    for check in (check_layers, check_settings, check_operation_names, check_board_displays):
        failures += check(files, scanner)
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print(f"ok   {len(files)} sources: layers, settings, operation names, board displays")
    return 0


if __name__ == "__main__":
    sys.exit(main())
