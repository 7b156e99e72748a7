#!/usr/bin/env python3
"""Fails when a file of the program includes a file of a layer above its own.

The layers, lowest first; a file may include files of its own layer and of the
layers below it, never of a layer above it nor of a sibling (two layers on one
step do not know each other):

  base      src/core/base       helpers every layer uses: formatting, fixed
                                strings, matching, files on disk
  engine    src/core/engine     the download engine
  port      src/core/window_port.h   what the core needs of the window
  index     src/core/index      the search index of saved pages (beside port);
                                of the engine it sees the page text only
  settings  src/core/settings   settings store, filter lists, history, where
                                the program's files are
  net       src/core/net        update check (beside settings)
  control   src/core/control    session controller, queue, list runs, log
  gui, cli  src/gui, src/cli    the two front ends (beside each other)

The process-wide values are held by control's Context (control/context.h);
the settings layer sees only its own part of them, SettingsContext, and the
engine only the parts the session controller hands its threads.

Tests, benchmarks and fuzz targets may include anything and are not checked.

  python3 scripts/check_layers.py [source root]

Prints one line per offending include and exits 1; exits 0 when none.
"""

import os
import re
import sys

# (layer, step): a higher step may include a lower one.
LAYERS = {
    "base": 0,
    "engine": 1,
    "port": 2,
    "index": 2,
    "settings": 3,
    "net": 3,
    "control": 4,
    "gui": 5,
    "cli": 5,
}

SOURCE_DIRS = ("src/core", "src/gui", "src/cli")
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    """The layer of a path relative to the source root; None outside the layers."""
    parts = path.split("/")
    if parts[:2] == ["src", "core"] and len(parts) >= 3:
        if len(parts) == 3:
            return "port" if parts[2] == "window_port.h" else None
        return parts[2] if parts[2] in LAYERS else None
    if parts[0] == "src" and len(parts) >= 3 and parts[1] in ("gui", "cli"):
        return parts[1]
    return None


def resolve(root, including, name):
    """The included file relative to root, searched as the compiler does: beside
    the including file, then in its program's folder, then in src/core. A name
    under a core layer's folder that is not there (yet) still names that layer."""
    here = os.path.dirname(including)
    program = "/".join(including.split("/")[:2])
    for folder in (here, program, "src/core"):
        candidate = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    first = name.split("/")[0]
    if first in LAYERS and first not in ("gui", "cli", "port"):
        return "src/core/" + name
    return None  # generated (.moc) or a library's header


# Layers that may see only these files of a lower layer.
NARROW = {
    ("index", "engine"): {"src/core/engine/page_text.h"},
}


def may_include(source, target, included=None):
    """Whether a file of layer source may include a file of layer target (the
    file included, relative to the source root, where a narrow rule holds)."""
    if source == target:
        return True
    if (source, target) in NARROW:
        return included in NARROW[(source, target)]
    return LAYERS[target] < LAYERS[source]


def violations(root):
    found = []
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")
                source = layer_of(path)
                if source is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    included = resolve(root, path, match.group(1))
                    if included is None:
                        continue
                    target = layer_of(included)
                    if target is None or may_include(source, target, included):
                        continue
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(f"{path}:{line}: {source} includes {included} ({target})")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) reach a higher layer; see scripts/check_layers.py for the order.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
