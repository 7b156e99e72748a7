#!/usr/bin/env python3
"""What the search index adds to a crawl's time.

A Debian documentation site (--site, rustdoc by default) is served by
scripts/offline_check.py's nginx on 127.0.0.1. pagehaul-cli saves it at --depth
into a fresh data folder and a fresh save folder each run:

  pagehaul-cli -q --data-dir D -P S --connections-per-host 7 --depth N URL

once as it is (every saved page indexed, the CLI writing what is still queued
before it exits) and once with a folder named search.db in D, so that the index
cannot be opened and nothing is indexed. The two alternate, --runs times each.
Prints the medians of wall time and of user and system CPU (the CLI's own, from
wait4), their differences, the indexing thread's own CPU (its run time as
/proc/PID/task/TID/schedstat last showed it, polled every 20 ms) and the pages
the index holds after each indexed run.
--cli may be given more than once (an older build beside the new one): every
round then runs each of them both ways, so that all meet the same load.

  python3 bench/index_cost.py --cli build/default/src/cli/pagehaul-cli --runs 7
"""

import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


INDEX_THREAD = "pagehaul-index"  # Indexer::kThreadName


def watch_index_thread(pid, seen, done):
    """Keeps in seen[0] the run time (s) of pid's indexing thread until done is set."""
    while not done.is_set():
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    if f.read().strip() != INDEX_THREAD:
                        continue
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    seen[0] = int(f.read().split()[0]) / 1e9
        except OSError:
            pass  # the thread or the process ended meanwhile
        done.wait(0.02)


def run_once(cli, url, depth, indexed):
    work = tempfile.mkdtemp(prefix="phbench-index-")
    try:
        data = os.path.join(work, "data")
        save = os.path.join(work, "save")
        os.makedirs(data)
        os.makedirs(save)
        if not indexed:
            os.makedirs(os.path.join(data, "search.db"))  # a folder: the index cannot open
        command = [cli, "-q", "--data-dir", data, "-P", save, "--connections-per-host", "7", "--depth", str(depth),
                   url]
        t0 = time.monotonic()
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        index_cpu, done = [None], threading.Event()
        watcher = threading.Thread(target=watch_index_thread, args=(proc.pid, index_cpu, done))
        watcher.start()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - t0
        done.set()
        watcher.join()
        proc.returncode = os.waitstatus_to_exitcode(status)
        pages = None
        if indexed:
            db = sqlite3.connect(os.path.join(data, "search.db"))
            try:
                pages = db.execute("SELECT count(*) FROM pages").fetchone()[0]
            finally:
                db.close()
        return wall, usage.ru_utime, usage.ru_stime, pages, proc.returncode, index_cpu[0]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", action="append", help="pagehaul-cli to time (default: this tree's build); repeatable")
    ap.add_argument("--site", default="rustdoc")
    ap.add_argument("--depth", type=int, default=1)
    ap.add_argument("--runs", type=int, default=7, help="runs of each, alternating (at least 5 for the figures)")
    args = ap.parse_args()
    clis = [os.path.abspath(c) for c in (args.cli or [os.path.join(os.path.dirname(HERE),
                                                                     "build/default/src/cli/pagehaul-cli")])]

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "scripts"))
    import offline_check

    package, root, start = offline_check.SITES[args.site]
    if not os.path.isfile(root + start) or not os.access(offline_check.NGINX, os.X_OK):
        raise SystemExit(f"{package} and nginx are needed (scripts/setup_sites.sh installs them)")
    server_dir = tempfile.mkdtemp(prefix="phbench-index-nginx-")
    nginx = offline_check.Nginx({args.site: root}, server_dir)
    nginx.start()
    url = f"http://127.0.0.1:{nginx.ports[args.site]}{start}"
    results = {(cli, indexed): [] for cli in clis for indexed in (True, False)}
    load_before = os.getloadavg()
    try:
        for cli in clis:
            run_once(cli, url, args.depth, True)  # warms the page cache and nginx; not counted
        for i in range(args.runs):
            # Alternating, and each round in a changing order, so that a busy stretch of the machine falls on all.
            order = [(cli, indexed) for cli in clis for indexed in (True, False)]
            if i % 2:
                order.reverse()
            for cli, indexed in order:
                results[(cli, indexed)].append(run_once(cli, url, args.depth, indexed))
    finally:
        nginx.stop()
        shutil.rmtree(server_dir, ignore_errors=True)
    load_after = os.getloadavg()

    print(f"site {args.site} ({url}), depth {args.depth}, medians of {args.runs} alternating runs each; "
          f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after")
    for cli in clis:
        def med(indexed, column):
            return statistics.median(r[column] for r in results[(cli, indexed)])

        print(f"\n{cli}\n")
        print("| run | wall | user CPU | system CPU | indexing thread CPU | pages indexed | exit |")
        print("|---|---:|---:|---:|---:|---:|---|")
        for indexed, name in ((False, "without index"), (True, "with index")):
            rows = results[(cli, indexed)]
            pages = "" if not indexed else ",".join(sorted({str(r[3]) for r in rows}))
            thread = [r[5] for r in rows if r[5] is not None]
            thread = f"{statistics.median(thread):.3f} s" if thread else "(unnamed)"
            print(f"| {name} | {med(indexed, 0):.2f} s | {med(indexed, 1):.2f} s | {med(indexed, 2):.2f} s | {thread} | "
                  f"{pages} | {','.join(str(r[4]) for r in rows)} |")
        wall = med(True, 0) - med(False, 0)
        print(f"\nindexing adds {wall:+.2f} s wall ({100 * wall / med(False, 0):+.1f} %), "
              f"{med(True, 1) - med(False, 1):+.2f} s user CPU, {med(True, 2) - med(False, 2):+.2f} s system CPU")
        # Each round's two runs ran back to back: their difference sees less of the machine's drift.
        pairs = list(zip(results[(cli, True)], results[(cli, False)]))
        print(f"median of each round's difference: {statistics.median(w[0] - o[0] for w, o in pairs):+.2f} s wall "
              f"({100 * statistics.median((w[0] - o[0]) / o[0] for w, o in pairs):+.1f} %), "
              f"{statistics.median(w[1] + w[2] - o[1] - o[2] for w, o in pairs):+.2f} s CPU")
        for indexed, name in ((True, "with"), (False, "without")):
            print(f"each run {name}, wall / CPU s: " +
                  " ".join(f"{r[0]:.2f}/{r[1] + r[2]:.2f}" for r in results[(cli, indexed)]))

if __name__ == "__main__":
    main()
