#!/usr/bin/env python3
"""Runs pagehaul-cli in both timings and the installed peers (wget, wget2, httrack) on
the works of bench/site_server.py and prints a Markdown table per work and latency.

  python3 bench/run.py --cli build/bench/src/cli/pagehaul-cli --runs 3
  python3 bench/run.py --check-same-tree        # both timings save the same tree?

pagehaul runs twice as two tools: "pagehaul" with the prompt timing (the default:
waits wake on their events) and "pagehaul-classic" with the classic timing (the
documented fixed waits), chosen by timing.ini in the run's data folder.

The "docs" work is a real documentation site (--docs-site, the Debian handbook by
default) served by scripts/offline_check.py's nginx on 127.0.0.1, saved at depth 1;
its requests are counted in nginx's access log.

For every work and latency the tools run in turns (pagehaul, pagehaul-classic, wget,
wget2, httrack, pagehaul, ...), each into a fresh temporary folder, so a change of
machine load touches all of them alike; the ratios pagehaul / peer and classic /
peer are taken from the medians of that same round. Wall time is measured around the child, CPU time and peak RSS come
from the child's rusage (wait4), files and bytes are counted in the save folder
(httrack's own hts-* files, its menu page and its two gifs left out), requests and
the first/last request times come from the server.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))

# The waits classic timing keeps (milliseconds): per page the watchdog's three
# re-polls once the work has ended and its pause before the completion step; per
# page after the first the starter thread's wait before it starts it (the first
# page is started at once). The watchdog's 1 s period adds between 0 and 1 s more
# per page (the end of the work is noticed at its next tick); the 100 ms slot polls
# of the link thread and the follow-on dispatcher show up as server idle time.
# Prompt timing has none of them.
STARTER_WAIT_MS = 100
REPOLLS_MS = 130 + 250 + 370
FINISH_PAUSE_MS = 1000
WATCHDOG_PERIOD_MS = 1000


def fixed_waits_ms(pages):
    return pages * (REPOLLS_MS + FINISH_PAUSE_MS) + (pages - 1) * STARTER_WAIT_MS

WORKS = {
    # name: (start path, link depth, pages in the work)
    "page": ("/a/index.html", 0, 1),
    "site": ("/s/index.html", 3, 40),
    "memory": ("/m/index.html", 0, 1),
    # A real documentation site (a Debian documentation package served by nginx
    # through scripts/offline_check.py) at depth 1; its start page is the site's
    # (--docs-site), the pages are not counted beforehand.
    "docs": (None, 1, None),
}

HTTRACK_OWN = ("hts-cache", "hts-log.txt", "hts-in_progress.lock", "backblue.gif", "fade.gif", "cookies.txt")


def http_json(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as r:
        return json.loads(r.read())


def tool_commands(cli, url, depth, save, data):
    """name -> (setup commands, command) for the tools found on this machine."""
    tools = {}
    if cli:
        setup = [[cli, "--data-dir", data, "--set", f"save-root={save}"], [cli, "--data-dir", data, "--set", "threads=7"]]
        # Seven connections to the one host, as wget2 is given seven threads (the
        # polite default is four per host).
        command = [cli, "--data-dir", data, "--yes", "--connections-per-host", "7", "--depth", str(depth), url]
        # The timing is a file of its own in the data folder; none means prompt.
        tools["pagehaul"] = (setup, command)
        tools["pagehaul-classic"] = (setup + [("write", os.path.join(data, "timing.ini"), "timing=classic\n")],
                                     command)
    recursive = ["-r", "-l", str(depth), "-np"] if depth > 0 else []
    if shutil.which("wget"):
        tools["wget"] = ([], ["wget", "-q", "-p", "-k", "-e", "robots=off", *recursive, "-P", save, url])
    if shutil.which("wget2"):
        # wget2 1.99.1 given -p with -r fetches the start page's requisites only and
        # follows no link; one level more without -p takes the same files here (the
        # deepest pages link only back to the start page).
        wget2_scope = ["-r", "-l", str(depth + 1), "-np"] if depth > 0 else ["-p"]
        # Seven connections, as pagehaul's seven workers (wget2's default is five).
        tools["wget2"] = ([], ["wget2", "-q", "--max-threads=7", *wget2_scope, "-k", "--robots=off", "-P", save, url])
    if shutil.which("httrack"):
        # -rN counts the start page as level 1 and the page's embeds (mp3, flv) and
        # the CSS files' pictures as one level more; -c7: seven connections as
        # pagehaul; -%! and --max-rate lift httrack's own politeness caps (it reads
        # at ~50 KB/s otherwise), the server being local; -n also takes the files
        # "near" a page.
        tools["httrack"] = (
            [],
            ["httrack", url, "-O", save, "-q", f"-r{depth + 2}", "-c7", "-n", "-%!", "--max-rate=100000000", "-s0",
             "-%v0", "-I0"],
        )
    return tools


def count_saved(folder, tool):
    files = 0
    size = 0
    for root, dirs, names in os.walk(folder):
        if tool == "httrack":
            dirs[:] = [d for d in dirs if d not in HTTRACK_OWN]
            if os.path.abspath(root) == os.path.abspath(folder):
                names = [n for n in names if n not in HTTRACK_OWN and n != "index.html"]
        for n in names:
            if tool == "httrack" and n in HTTRACK_OWN:
                continue
            p = os.path.join(root, n)
            if os.path.isfile(p) and not os.path.islink(p):
                files += 1
                size += os.path.getsize(p)
    return files, size


TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


class DocsServer:
    """A documentation site served by scripts/offline_check.py's nginx: its port,
    start address and the requests of its access log."""

    def __init__(self, site):
        # No bytecode beside the scripts.
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.join(os.path.dirname(HERE), "scripts"))
        import offline_check

        if site not in offline_check.SITES:
            raise SystemExit(f"unknown documentation site {site!r} (known: {', '.join(offline_check.SITES)})")
        package, root, start = offline_check.SITES[site]
        if not os.path.isfile(root + start) or not os.access(offline_check.NGINX, os.X_OK):
            raise SystemExit(f"docs work: {package} and nginx are needed (scripts/setup_sites.sh installs them)")
        self.dir = tempfile.mkdtemp(prefix="phbench-docs-")
        self.nginx = offline_check.Nginx({site: root}, self.dir)
        self.nginx.start()
        self.port = self.nginx.ports[site]
        self.url = f"http://127.0.0.1:{self.port}{start}"
        self.offset = 0

    def reset(self):
        self.offset = self.nginx.log_offset()

    def requests(self):
        # nginx writes its access log line when the answer is sent; give it a moment.
        time.sleep(0.2)
        return self.nginx.requests_since(self.offset, self.port)[:2]

    def stop(self):
        self.nginx.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_once(tool, setup, command, port, workdir, docs=None):
    for c in setup:
        if isinstance(c, tuple) and c[0] == "write":
            with open(c[1], "w") as f:
                f.write(c[2])
            continue
        subprocess.run(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    if docs:
        docs.reset()
    else:
        http_json(port, "/__reset")
    # The child's own peak RSS: a child forked from this Python process would count
    # the interpreter's pages until its exec, so /usr/bin/time (small) runs it.
    time_file = os.path.join(workdir, "time.txt")
    wrapped = [TIME, "-f", "%M %U %S", "-o", time_file, *command] if TIME else command
    started = time.time()
    t0 = time.monotonic()
    with open(os.path.join(workdir, "output.txt"), "wb") as log:
        child = subprocess.Popen(wrapped, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=workdir)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - t0
    ended = time.time()
    if docs:
        requests, errors = docs.requests()
        stats = {"idle": None, "requests": requests, "bytes": None, "not_found": errors, "first": None,
                 "last_end": None}
    else:
        stats = http_json(port, "/__stats")
    code = os.waitstatus_to_exitcode(status)
    rss_kb, user, system = usage.ru_maxrss, usage.ru_utime, usage.ru_stime
    if TIME:
        with open(time_file) as f:
            fields = f.read().split()[-3:]
        rss_kb, user, system = int(fields[0]), float(fields[1]), float(fields[2])
    return {
        "wall": wall,
        "cpu": user + system,
        "user": user,
        "rss_mb": rss_kb / 1024.0,
        "idle": stats["idle"],
        "status": code,
        "requests": stats["requests"],
        "server_bytes": stats["bytes"],
        "not_found": stats["not_found"],
        "before_first": (stats["first"] - started) if stats["first"] else None,
        "span": (stats["last_end"] - stats["first"]) if stats["first"] and stats["last_end"] else None,
        "tail": (ended - stats["last_end"]) if stats["last_end"] else None,
    }


def loopback_bandwidth(port):
    """Bytes per second one connection gets from the server: the best of a few
    whole reads of a large file."""
    best = 0.0
    for _ in range(3):
        t0 = time.monotonic()
        n = 0
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/m/big1.mp3", timeout=60) as r:
            while True:
                chunk = r.read(1 << 20)
                if not chunk:
                    break
                n += len(chunk)
        best = max(best, n / (time.monotonic() - t0))
    if shutil.which("curl"):
        for _ in range(3):
            out = subprocess.run(
                ["curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}", f"http://127.0.0.1:{port}/m/big1.mp3"],
                capture_output=True,
                text=True,
            )
            try:
                best = max(best, float(out.stdout.strip().replace(",", ".")))
            except ValueError:
                pass
    return best


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(v, pattern):
    return "-" if v is None else format(v, pattern)


def bench_work(args, work, latency_ms, port, bandwidth, results, docs=None):
    path, depth, pages = WORKS[work]
    url = docs.url if docs else f"http://127.0.0.1:{port}{path}"
    names = None
    runs = {}
    for i in range(args.runs):
        probe = tool_commands(args.cli, url, depth, "/x", "/y")
        names = [n for n in probe if n in args.tools]
        for name in names:
            if i >= args.tool_runs.get(name, args.runs):
                continue
            workdir = tempfile.mkdtemp(prefix=f"phbench-{name}-")
            try:
                save = os.path.join(workdir, "save")
                data = os.path.join(workdir, "data")
                os.makedirs(save)
                os.makedirs(data)
                setup, command = tool_commands(args.cli, url, depth, save, data)[name]
                r = run_once(name, setup, command, port, workdir, docs)
                r["files"], r["bytes"] = count_saved(save, name)
                runs.setdefault(name, []).append(r)
                print(
                    f"  {work} {latency_ms:>3} ms run {i + 1} {name:16} {r['wall']:7.2f} s  cpu {r['cpu']:.2f} s  "
                    f"rss {r['rss_mb']:.1f} MB  files {r['files']}  requests {r['requests']}  exit {r['status']}",
                    file=sys.stderr,
                    flush=True,
                )
            finally:
                shutil.rmtree(workdir, ignore_errors=True)
    summary = {}
    for name, rs in runs.items():
        summary[name] = {k: med([r[k] for r in rs]) for k in rs[0] if k != "status"}
        summary[name]["rss_peak"] = max(r["rss_mb"] for r in rs)
        summary[name]["failed"] = sum(1 for r in rs if r["status"] != 0)
        summary[name]["runs"] = len(rs)
    results.append({"work": work, "latency_ms": latency_ms, "pages": pages, "summary": summary, "runs": runs,
                    "bandwidth": bandwidth, "url": url})
    print_table(results[-1], args.runs)


def print_table(res, nruns):
    s = res["summary"]
    work, latency_ms, pages = res["work"], res["latency_ms"], res["pages"]
    if work == "docs":
        print(f"\n### work docs ({res.get('url')}, depth 1, nginx, no added latency; medians over the runs)\n")
    else:
        print(f"\n### work {work}, latency {latency_ms} ms (medians over the runs)\n")
    print("| tool | runs | wall s | CPU s | peak RSS MB | files | bytes | requests | span s | idle s | tail s "
          "| pagehaul / tool | classic / tool |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    ph = s.get("pagehaul")
    classic = s.get("pagehaul-classic")
    for name, v in s.items():
        ratio = (ph["wall"] / v["wall"]) if ph and v["wall"] else None
        ratio_classic = (classic["wall"] / v["wall"]) if classic and v["wall"] else None
        failed = f" ({v['failed']} failed)" if v.get("failed") else ""
        print(
            f"| {name}{failed} | {v['runs']} | {v['wall']:.2f} | {v['cpu']:.3f} | {v['rss_peak']:.1f} | "
            f"{v['files']:.0f} | {v['bytes']:.0f} | {fmt(v['requests'], '.0f')} | {fmt(v['span'], '.2f')} | "
            f"{fmt(v['idle'], '.2f')} | {fmt(v['tail'], '.2f')} | "
            f"{'1' if name == 'pagehaul' else fmt(ratio, '.2f')} | "
            f"{'1' if name == 'pagehaul-classic' else fmt(ratio_classic, '.2f')} |"
        )
    bw = res["bandwidth"]
    base = ph or classic
    if base and bw:
        floor = base["requests"] * latency_ms / 1000.0 / 7 + base["server_bytes"] / bw
        print(f"\nfloor (requests x latency / 7 + bytes / {bw / 1e6:.0f} MB/s): {floor:.2f} s", end="")
        for label, v in (("prompt", ph), ("classic", classic)):
            if v:
                print(f"; {label} {v['wall']:.2f} s = {v['wall'] / floor if floor else float('inf'):.1f} x floor", end="")
        print(".")
    if classic and pages:
        fixed = fixed_waits_ms(pages) / 1000.0
        print(
            f"classic timing's documented waits, fixed part ({pages} page(s) x (re-polls {REPOLLS_MS} + finish pause "
            f"{FINISH_PAUSE_MS} ms) + {pages - 1} x starter {STARTER_WAIT_MS} ms): {fixed:.2f} s; "
            f"watchdog period rounding: 0..{pages * WATCHDOG_PERIOD_MS / 1000.0:.0f} s; "
            f"classic without the fixed part: {classic['wall'] - fixed:.2f} s "
            f"(server span {fmt(classic['span'], '.2f')} s, of it {fmt(classic['idle'], '.2f')} s with no request "
            f"in flight; tail after the last answer {fmt(classic['tail'], '.2f')} s)."
        )
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=None, help="pagehaul-cli to run (default: build/bench/src/cli/pagehaul-cli)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--latencies", default="0,40", help="comma list of per-request latencies in ms")
    ap.add_argument("--works", default="page,site", help="comma list of page, site, memory, docs")
    ap.add_argument("--docs-site", default="handbook",
                    help="documentation site of the docs work (python, qt, handbook, apache; scripts/offline_check.py)")
    ap.add_argument("--tools", default="pagehaul,pagehaul-classic,wget,wget2,httrack")
    ap.add_argument("--big-mb", type=int, default=24, help="size of each large file of the memory work")
    ap.add_argument("--httrack-runs", type=int, default=1,
                    help="runs of httrack per work (it fetches about one file a second here)")
    ap.add_argument("--tool-runs", default="",
                    help="fewer runs for slow tools, e.g. pagehaul-classic=1 (comma list of TOOL=N)")
    ap.add_argument("--json", default=None, help="also write every run to this file")
    ap.add_argument("--from-json", default=None, help="print the tables of a file written by --json and end")
    ap.add_argument("--check-same-tree", action="store_true",
                    help="only check that prompt and classic timing save the same tree on the works (same_tree.py); "
                         "exit status 1 on a difference")
    args = ap.parse_args()
    if args.from_json:
        with open(args.from_json) as f:
            for res in json.load(f):
                print_table(res, 0)
        return 0
    if args.cli is None:
        args.cli = os.path.join(os.path.dirname(HERE), "build", "bench", "src", "cli", "pagehaul-cli")
    args.cli = os.path.abspath(args.cli)
    if not os.access(args.cli, os.X_OK):
        print(f"pagehaul-cli not found at {args.cli}", file=sys.stderr)
        return 2
    if args.check_same_tree:
        sys.dont_write_bytecode = True
        import same_tree
        ok = True
        for latency in [float(x) for x in args.latencies.split(",")]:
            print(f"latency {latency:g} ms", flush=True)
            code = same_tree.main(["--cli", args.cli, "--works", args.works, "--latency-ms", str(latency)])
            if code == 2:
                return 2
            ok = ok and code == 0
        return 0 if ok else 1
    args.tools = args.tools.split(",")
    args.tool_runs = dict({"httrack": args.httrack_runs},
                          **{k: int(v) for k, _, v in (x.partition("=") for x in args.tool_runs.split(",") if x)})
    for peer in ("wget", "wget2", "httrack"):
        if peer in args.tools and not shutil.which(peer):
            print(f"{peer}: not installed, left out", file=sys.stderr)
    results = []
    works = args.works.split(",")
    if "docs" in works:
        # nginx serves the docs work without added latency: it runs once, not per latency.
        works.remove("docs")
        docs = DocsServer(args.docs_site)
        try:
            print(f"docs: {docs.url}", file=sys.stderr, flush=True)
            bench_work(args, "docs", 0, docs.port, None, results, docs)
        finally:
            docs.stop()
    for latency in [float(x) for x in args.latencies.split(",")] if works else []:
        server = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "site_server.py"), "--port", "0", "--latency-ms", str(latency),
             "--big-mb", str(args.big_mb)],
            stdout=subprocess.PIPE,
            text=True,
        )
        try:
            info = json.loads(server.stdout.readline())
            port = info["port"]
            bandwidth = loopback_bandwidth(port) if latency == 0 or not results else results[-1]["bandwidth"]
            print(f"server on port {port}, latency {latency:g} ms, works {info['works']}, "
                  f"loopback {bandwidth / 1e6:.0f} MB/s", file=sys.stderr, flush=True)
            for work in works:
                bench_work(args, work, int(latency), port, bandwidth, results)
        finally:
            server.terminate()
            server.wait()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
