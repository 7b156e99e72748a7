#!/usr/bin/env python3
"""Checks that pagehaul's two timings save the same tree: runs pagehaul-cli with
prompt timing and with classic timing (timing.ini in its data folder) on the works
of bench/site_server.py and compares the two save folders.

  python3 bench/same_tree.py --cli build/bench/src/cli/pagehaul-cli --works page,site

Both runs take the same server (same address, so the same folder names and links).
The trees must hold the same relative file names with the same bytes, except the two
record files (下载记录.txt, 保存记录.txt): their lines are written by parallel workers
in the order they finish, so they are compared as sorted lines, without the "时间："
lines, without the "用时：" tail of the summary line and with each run's save folder
written as <save>. The folders' name and update records (.pagehaul-names,
.pagehaul-update) are compared as sets of lines: the first is appended in the
order files finish, the second written in the order of an in-memory table.
Prints the first differences; exit status 0 the same, 1 a difference or a
failed run, 2 usage error.

  python3 bench/same_tree.py --saves SAVE_A SAVE_B

compares two save folders made before (say, by two builds on one generated site
served at the same address) the same way, without running anything.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

WORKS = {
    # name: (start path, link depth)
    "page": ("/a/index.html", 0),
    "site": ("/s/index.html", 3),
    "memory": ("/m/index.html", 0),
}

RECORDS = ("下载记录.txt", "保存记录.txt")
# Lines whose order says nothing: compared sorted, as they are.
LINE_SETS = (".pagehaul-names", ".pagehaul-update")
TIMINGS = ("prompt", "classic")


def run_pagehaul(cli, url, depth, workdir, timing, timeout):
    """Saves url with the given timing; (exit code, save folder, output)."""
    save = os.path.join(workdir, f"save-{timing}")
    data = os.path.join(workdir, f"data-{timing}")
    os.makedirs(save)
    os.makedirs(data)
    subprocess.run([cli, "--data-dir", data, "--set", f"save-root={save}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cli, "--data-dir", data, "--set", "threads=7"], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(data, "timing.ini"), "w") as f:
        f.write(f"timing={timing}\n")
    out = subprocess.run([cli, "--data-dir", data, "--yes", "--depth", str(depth), url], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    return out.returncode, save, out.stdout.decode("utf-8", "replace")


def tree(save):
    """relative path -> absolute path of every file under save."""
    files = {}
    for root, _, names in os.walk(save):
        for n in names:
            p = os.path.join(root, n)
            files[os.path.relpath(p, save)] = p
    return files


def record_lines(path, save):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    kept = []
    for line in lines:
        if line.startswith("时间："):
            continue
        line = re.sub(r"用时：.*$", "", line)
        kept.append(line.replace(save, "<save>"))
    return sorted(kept)


def first_bytes_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        da, db = fa.read(), fb.read()
    if da == db:
        return None
    n = next((i for i in range(min(len(da), len(db))) if da[i] != db[i]), min(len(da), len(db)))
    return f"{len(da)} vs {len(db)} bytes, first difference at byte {n}"


def compare(saves, show):
    """The differences between the two save folders (a list of lines)."""
    a_save, b_save = saves
    a, b = tree(a_save), tree(b_save)
    diffs = []
    for rel in sorted(set(a) - set(b)):
        diffs.append(f"only with {TIMINGS[0]}: {rel}")
    for rel in sorted(set(b) - set(a)):
        diffs.append(f"only with {TIMINGS[1]}: {rel}")
    for rel in sorted(set(a) & set(b)):
        if os.path.basename(rel) in RECORDS:
            la, lb = record_lines(a[rel], a_save), record_lines(b[rel], b_save)
            if la != lb:
                only_a = sorted(set(la) - set(lb))
                only_b = sorted(set(lb) - set(la))
                diffs.append(f"{rel}: {len(la)} vs {len(lb)} lines")
                diffs += [f"    only with {TIMINGS[0]}: {x}" for x in only_a[:show]]
                diffs += [f"    only with {TIMINGS[1]}: {x}" for x in only_b[:show]]
                if not only_a and not only_b:
                    diffs.append("    the same lines, different counts of repeated ones")
        elif os.path.basename(rel) in LINE_SETS:
            with open(a[rel], "rb") as fa, open(b[rel], "rb") as fb:
                la, lb = sorted(fa.read().splitlines()), sorted(fb.read().splitlines())
            if la != lb:
                diffs.append(f"{rel}: {len(la)} vs {len(lb)} lines, {len(set(la) ^ set(lb))} not in both")
        else:
            d = first_bytes_difference(a[rel], b[rel])
            if d:
                diffs.append(f"{rel}: {d}")
    return diffs, len(a)


def check(cli, port, works, show, timeout):
    ok = True
    for work in works:
        path, depth = WORKS[work]
        url = f"http://127.0.0.1:{port}{path}"
        workdir = tempfile.mkdtemp(prefix=f"phsame-{work}-")
        try:
            saves = []
            for timing in TIMINGS:
                code, save, output = run_pagehaul(cli, url, depth, workdir, timing, timeout)
                if code != 0:
                    print(f"{work}: pagehaul ({timing}) exited {code}:\n{output[-2000:]}")
                    ok = False
                saves.append(save)
            diffs, files = compare(saves, show)
            if diffs:
                ok = False
                print(f"{work}: the trees differ ({len(diffs)} differences; the first {min(show, len(diffs))}):")
                for d in diffs[:show]:
                    print(f"  {d}")
            else:
                print(f"{work}: same tree with prompt and classic timing ({files} files)")
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
        sys.stdout.flush()
    return ok


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(HERE), "build", "bench", "src", "cli",
                                                  "pagehaul-cli"))
    ap.add_argument("--works", default="page,site", help="comma list of page, site, memory")
    ap.add_argument("--latency-ms", type=float, default=0, help="per-request latency of the server")
    ap.add_argument("--port", type=int, default=None, help="use a site_server.py already serving on this port")
    ap.add_argument("--show", type=int, default=12, help="differences printed per work")
    ap.add_argument("--timeout", type=float, default=900, help="seconds one run may take")
    ap.add_argument("--saves", nargs=2, metavar=("SAVE_A", "SAVE_B"), help="compare two save folders made before")
    args = ap.parse_args(argv)
    if args.saves:
        diffs, files = compare(args.saves, args.show)
        for d in diffs[:args.show]:
            print(f"  {d}")
        print(f"{'same tree' if not diffs else f'the trees differ ({len(diffs)} differences)'} ({files} files)")
        return 1 if diffs else 0
    args.cli = os.path.abspath(args.cli)
    if not os.access(args.cli, os.X_OK):
        print(f"pagehaul-cli not found at {args.cli}", file=sys.stderr)
        return 2
    works = [w for w in args.works.split(",") if w]
    for w in works:
        if w not in WORKS:
            print(f"unknown work {w!r} (known: {', '.join(WORKS)})", file=sys.stderr)
            return 2
    if args.port:
        return 0 if check(args.cli, args.port, works, args.show, args.timeout) else 1
    server = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "site_server.py"), "--port", "0", "--latency-ms", str(args.latency_ms)],
        stdout=subprocess.PIPE, text=True)
    try:
        port = json.loads(server.stdout.readline())["port"]
        return 0 if check(args.cli, port, works, args.show, args.timeout) else 1
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
