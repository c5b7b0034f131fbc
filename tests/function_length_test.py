#!/usr/bin/env python3
"""No function of the project's sources is longer than 90 lines.

A function counts from the line of its name to the line of its closing
brace; a lambda or a local class is part of the function around it. The
scan is textual: comments, strings and preprocessor lines are blanked, then
braces are matched, and a brace opens a function's body where what stands
before it at the same level is a declarator: a name, a parameter list in
parentheses, and nothing that makes it a class, a namespace, a control
statement or an initializer.

    function_length_test.py ROOT [FOLDER...]
"""
import os
import re
import sys

LIMIT = 90
SOURCE = re.compile(r".*\.(cc|h|c|inc)$")
SCOPE_WORDS = re.compile(r"^(?:(?:export\s+)?template\s*<.*>\s*)?"
                         r"(?:class|struct|union|enum|namespace)\b", re.S)
CONTROL_WORDS = {"if", "for", "while", "switch", "catch", "do", "else", "return", "sizeof",
                 "alignof", "decltype", "static_assert", "requires"}


def blank(text):
    """text with comments, string and character literals and preprocessor
    lines replaced by spaces; newlines are kept, so lines still count."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and (text[j] != "\n" or text[j - 1] == "\\"):
                j += 1
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
            continue
        if c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            j = n if end < 0 else end + len(raw.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        if c in "\"'":
            # A quote between digits is a digit separator (1'000).
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " ")
            i = j
            continue
        out.append(c)
        line_start = c == "\n" or (line_start and c in " \t")
        i += 1
    return "".join(out)


def template_end(text):
    """Where the declaration after a leading template<...> begins, or 0."""
    m = re.match(r"(export\s+)?template\s*<", text)
    if not m:
        return 0
    depth = 1
    for i in range(m.end(), len(text)):
        depth += {"<": 1, ">": -1}.get(text[i], 0)
        if depth == 0:
            return i + 1
    return 0


def same_length_blank(match):
    return " " * len(match.group(0))


def is_function_head(head):
    """Whether a { after head (the text since the last ; { or } at the same
    level) opens a function's body: its name and the name's offset in head,
    or None."""
    # Access specifiers, attributes and a linkage string are blanked in
    # place, so that offsets into text are offsets into head.
    text = re.sub(r"^\s*(public|private|protected)\s*:(?!:)", same_length_blank, head)
    text = re.sub(r"\[\[.*?\]\]", same_length_blank, text, flags=re.S)
    text = re.sub(r"^\s*extern\s*\"\s*\"", same_length_blank, text)
    lead = len(text) - len(text.lstrip())
    body = text[lead:]
    if not body.strip() or SCOPE_WORDS.match(body):
        return None
    lambda_head = re.search(r"=\s*(\[[^\]]*\])\s*(\(.*\))?\s*(mutable|constexpr|noexcept|->[^=]*)?\s*$",
                            body, re.S)
    if lambda_head:
        return "lambda", lead + lambda_head.start(1)
    # The parameter list: the first ( at depth 0 that follows a name, past
    # a template's parameters.
    depth = 0
    skip = template_end(body)
    for i, c in enumerate(body):
        if i < skip:
            continue
        if c in "([":
            if c == "(" and depth == 0:
                before = re.search(r"(operator\s*(\(\)|[^\s(]+)|~?[A-Za-z_]\w*)\s*$", body[:i])
                if not before:
                    return None
                name = before.group(1)
                if name in CONTROL_WORDS or "=" in re.sub(r"operator\s*\S+", "", body[:i]):
                    return None
                return name, lead + before.start(1)
            depth += 1
        elif c in ")]":
            depth -= 1
    return None


def functions(text):
    """(name, first line, last line) of each function in text."""
    code = blank(text)
    found = []
    stack = []  # what each open brace is: "function", "block" or "other"
    head_start = 0
    paren = 0
    line_of = [0] * (len(code) + 1)
    line = 1
    for i, c in enumerate(code):
        line_of[i] = line
        if c == "\n":
            line += 1
    in_function = 0
    for i, c in enumerate(code):
        if c in "([":
            paren += 1
        elif c in ")]":
            paren = max(0, paren - 1)
        elif c == ";" and paren == 0 and not in_function:
            head_start = i + 1
        elif c == "{":
            if in_function:
                stack.append("block")
                continue
            head = code[head_start:i]
            # Braces within parentheses (a default argument's {}) and in a
            # constructor's member initializers, unless the list ends
            # before them, belong to the declaration around them.
            init = re.search(r"\)\s*(const\s*)?(noexcept\s*)?:(?!:)", head)
            if paren > 0 or (init and not re.search(r"[)}]\s*$", head)):
                stack.append("part")
                continue
            found_head = is_function_head(head)
            if found_head:
                name, offset = found_head
                start = line_of[head_start + offset]
                stack.append(("function", name, start))
                in_function += 1
            else:
                stack.append("other")
                head_start = i + 1
        elif c == "}":
            if not stack:
                continue
            kind = stack.pop()
            if isinstance(kind, tuple):
                in_function -= 1
                found.append((kind[1], kind[2], line_of[i]))
                head_start = i + 1
            elif kind == "other" and not in_function:
                head_start = i + 1
    return found


def self_check():
    """The scan on forms it must read right; a scan that found nothing
    would pass every tree."""
    body = "\n".join(["  x();"] * 89)
    sample = (
        'namespace n {\n'                                    # 1
        'template <void (*f)(int)>\n'                        # 2
        'void long_one(int a = {}) {\n' + body + '\n}\n'   # 3..93
        'struct S : Base {\n'                                # 94
        ' public:\n'                                         # 95
        '  S() : a_{1}, b_(2) { const char* t = "}{"; }\n'   # 96
        '  int a_, b_;\n'                                    # 97
        '};\n'                                               # 98
        'const int table[] = {1, 2};\n'                      # 99
        'auto lambda = [](int) {\n'                          # 100
        '  return R"({)";\n'                                 # 101
        '};\n'                                               # 102
        '}  // namespace n {\n')                             # 103
    want = [("long_one", 3, 93), ("S", 96, 96), ("lambda", 100, 102)]
    got = functions(sample)
    if got != want:
        print(f"FAIL the scan reads its samples wrong: {got}, not {want}")
        return False
    return True


def main():
    if not self_check():
        return 1
    root = sys.argv[1]
    folders = sys.argv[2:] or ["."]
    long_ones = []
    count = 0
    for folder in folders:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith(("build", ".")))
            for name in sorted(files):
                if not SOURCE.match(name):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for function, first, last in functions(f.read()):
                        count += 1
                        if last - first + 1 > LIMIT:
                            long_ones.append((os.path.relpath(path, root), first, function,
                                              last - first + 1))
    for path, first, function, lines in long_ones:
        print(f"FAIL {path}:{first} {function} is {lines} lines long (at most {LIMIT})")
    if long_ones:
        return 1
    print(f"ok   {count} functions, none past {LIMIT} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
