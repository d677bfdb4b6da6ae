#!/usr/bin/env python3
"""Checks every #include of the tree against the layer table in docs/architecture.md.

The architecture guide holds a table of which folder may include what; a folder that
includes a folder of ours it does not list, or a file outside app/, ui/ and *_win32 files that
includes windows.h, is reported with its file and line, and the exit status is 1.

    check_layers.py ROOT          check the tree at ROOT
    check_layers.py --self-test   show on a scratch tree that an upward include is caught
"""
import fnmatch
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import tree_check  # noqa: E402

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# | `device/` | `link/`, `timing/` |   (a row may name a folder inside a folder: `sim/model/`)
TABLE_ROW = re.compile(r"^\|\s*`([\w/-]+)/`\s*\|(.*)\|\s*$")
BACKTICKED = re.compile(r"`([^`]+)`")
# Where the table is, relative to the root of the tree.
TABLE = "docs/architecture.md"


def read_layers(table):
    """{folder: (allowed patterns, excluded patterns) or None for anything}."""
    layers = {}
    for line in table.read_text(encoding="utf-8").splitlines():
        match = TABLE_ROW.match(line)
        if not match:
            continue
        folder, cell = match.group(1), match.group(2)
        if "anything" in cell:
            layers[folder] = None
            continue
        allowed_text, _, excluded_text = cell.partition("but not")
        allowed = [p + "*" if p.endswith("/") else p for p in BACKTICKED.findall(allowed_text)]
        excluded = BACKTICKED.findall(excluded_text)
        layers[folder] = (allowed, excluded)
    return layers


def folder_of(path, ours):
    """The row a path of the tree (or an include's name) falls under: the longest folder of the
    table it lies in, else its first part."""
    parts = path.split("/")
    for length in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:length])
        if folder in ours:
            return folder
    return parts[0]


def is_win32_file(path):
    return path.stem.endswith("_win32") or "_win32_" in path.stem


def check(root, layers):
    """The violations in the tree at root, one text per offending line."""
    problems = []
    ours = set(layers)
    folders = [p for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")]
    paths = sorted(p for f in folders if f.name != "build" for p in f.rglob("*"))
    for path in paths:
        relative = path.relative_to(root)
        top = folder_of(relative.as_posix(), ours)
        # A configured template (name.cpp.in) is C++ too; other templates (an installer script) are not.
        suffix = path.with_suffix("").suffix if path.suffix == ".in" else path.suffix
        if suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        if top not in ours:
            problems.append(f"{relative}: folder {top}/ has no row in the layer table of {TABLE}")
            continue
        rule = layers[top]
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{relative}:{number}"
            if name.lower() == "windows.h" and top not in ("app", "ui") and not is_win32_file(path):
                problems.append(f"{where}: includes windows.h outside app/, ui/ and *_win32 files")
            if bracket != '"' or rule is None:
                continue
            target = folder_of(name, ours)
            if "/" not in name or target == top or target not in ours:
                continue  # same folder, or not one of our folders
            allowed, excluded = rule
            if not any(fnmatch.fnmatch(name, p) for p in allowed) or any(
                fnmatch.fnmatch(name, p) for p in excluded
            ):
                problems.append(f"{where}: {top}/ may not include {name}")
    return problems


def check_tree(root):
    """The problems of the tree at root, by the layer table it holds."""
    layers = read_layers(root / TABLE)
    if not layers:
        return [f"{TABLE} holds no layer table"]
    return check(root, layers)


def self_test():
    """A scratch tree with allowed and forbidden includes: only the forbidden are reported."""
    files = {
        TABLE: "| `timing/` | nothing of ours |\n"
        "| `device/` | `link/`, `timing/` |\n"
        "| `link/` | nothing of ours |\n"
        "| `sim/model/` | `device/crc16.h` |\n"
        "| `sim/` | `sim/model/`, `link/`, `device/crc16.h` |\n"
        "| `web/` | `sim/model/` |\n"
        "| `tests/` | anything |\n",
        "timing/table.cpp": '#include "timing/table.h"\n#include "device/commands.h"\n',
        "device/commands.cpp": '#include "link/frame.h"\n#include "timing/table.h"\n',
        "link/port.cpp": "#include <windows.h>\n",
        "link/port_win32.cpp": "#include <windows.h>\n",
        "sim/model/model.cpp": '#include "device/crc16.h"\n#include "sim/line_posix.h"\n',
        "sim/line_posix.cpp": '#include "sim/model/model.h"\n#include "device/commands.h"\n',
        "web/page.cpp": '#include "sim/model/model.h"\n#include "sim/line_posix.h"\n',
        "tests/any.cpp": '#include <windows.h>\n#include "app/x.h"\n',
    }
    expected = [
        "link/port.cpp:1: includes windows.h outside app/, ui/ and *_win32 files",
        "sim/line_posix.cpp:2: sim/ may not include device/commands.h",
        "sim/model/model.cpp:2: sim/model/ may not include sim/line_posix.h",
        "tests/any.cpp:1: includes windows.h outside app/, ui/ and *_win32 files",
        "timing/table.cpp:2: timing/ may not include device/commands.h",
        "web/page.cpp:2: web/ may not include sim/line_posix.h",
    ]
    return tree_check.self_test(files, check_tree, expected,
                                "the checker catches every forbidden include of the scratch tree")


if __name__ == "__main__":
    sys.exit(tree_check.main(sys.argv, __doc__, check_tree, self_test))
