#!/usr/bin/env python3
"""Checks that the source lists in CMake name every source file of the tree and
nothing that is gone: a file left off a list is never built or tested, and CMake
says nothing about it.

Usage: scripts/check_sources.py [ROOT]   (exit status 1 on a difference)
"""
import os
import re
import sys

# list file, variable, folder its entries are relative to, the files it must name
# (folder relative to ROOT, file ending, whether subfolders count, paths left out).
LISTS = [
    ("src/core/sources.cmake", "PAGEHAUL_CORE_SOURCES", "src/core", [("src/core", ".cpp", True, ())]),
    ("src/cli/CMakeLists.txt", "CLI_SOURCES", "src/cli", [("src/cli", ".cpp", False, ())]),
    ("src/gui/sources.cmake", "GUI_SOURCES", "src/gui", [("src/gui", ".cpp", True, ("app/main.cpp", "tools/"))]),
    ("src/gui/sources.cmake", "GUI_HEADERS", "src/gui", [("src/gui", ".h", True, ("tools/",))]),
    ("tests/sources.cmake", "SUPPORT_SOURCES", "tests", [("tests/support", ".cpp", True, ())]),
    ("tests/sources.cmake", "CORE_TEST_SOURCES", "tests", [("tests/core", "_test.cpp", True, ())]),
    ("tests/sources.cmake", "E2E_TEST_SOURCES", "tests", [("tests/e2e", "_test.cpp", True, ())]),
    ("tests/sources.cmake", "GUI_TEST_SOURCES", "tests", [("tests/gui", "_test.cpp", True, ())]),
]


def listed(root, list_file, variable):
    with open(os.path.join(root, list_file), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(" + re.escape(variable) + r"\s+(.*?)\)", text, re.S)
    if not match:
        return None
    return {line.split("#")[0].strip() for line in match.group(1).splitlines()} - {""}


def on_disk(root, folder, ending, recursive, left_out):
    found = set()
    base = os.path.join(root, folder)
    for here, dirs, names in os.walk(base):
        if not recursive:
            dirs[:] = []
        for name in names:
            if name.endswith(ending):
                found.add(os.path.relpath(os.path.join(here, name), base).replace(os.sep, "/"))
    return {f for f in found if not any(f == x or (x.endswith("/") and f.startswith(x)) for x in left_out)}


def check(root):
    faults = []
    for list_file, variable, relative_to, wanted in LISTS:
        names = listed(root, list_file, variable)
        if names is None:
            faults.append(f"{list_file}: no set({variable} ...)")
            continue
        expected = set()
        for folder, ending, recursive, left_out in wanted:
            prefix = os.path.relpath(os.path.join(root, folder), os.path.join(root, relative_to)).replace(os.sep, "/")
            prefix = "" if prefix == "." else prefix + "/"
            expected |= {prefix + f for f in on_disk(root, folder, ending, recursive, left_out)}
        for missing in sorted(expected - names):
            faults.append(f"{list_file}: {variable} does not name {missing}")
        for gone in sorted(names - expected):
            faults.append(f"{list_file}: {variable} names {gone}, which is not there")
    return faults


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    if not faults:
        print("every source file is listed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
