#!/usr/bin/env python3
"""The second run over a saved documentation site: how much each tool asks and
transfers to bring an unchanged copy up to date.

A Debian documentation site (--site, python by default) is served by
scripts/offline_check.py's nginx on 127.0.0.1 (which answers If-None-Match and
If-Modified-Since with 304). Each tool saves the start page at --depth into a
fresh folder (not timed), then runs again over its copy (timed):

  pagehaul   pagehaul-cli --depth N URL, then pagehaul-cli -N --depth N URL
  wget       wget -N --no-if-modified-since -r -l N -np -p URL, twice (no -k: -N compares
             the files as received; with If-Modified-Since wget does not recurse past a 304)
  httrack    httrack URL -O DIR -rN+2, then httrack --update in DIR

Prints, for the second run: wall time, requests, answers with a body (200) and
their bytes, 304 answers (nginx's access log; a HEAD's 200 carries no body).
Medians of --runs. With --latency-ms every request reaches nginx that much later
(bench/latency_proxy.py in front of it), as over a link with that round trip.

  python3 bench/update.py --cli build/default/src/cli/pagehaul-cli --runs 3
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def commands(tool, cli, url, depth, work):
    """(first run, second run, folder the second runs in) for a tool, or None when it is missing."""
    save = os.path.join(work, "save")
    os.makedirs(save, exist_ok=True)
    if tool == "pagehaul":
        data = os.path.join(work, "data")
        subprocess.run([cli, "--data-dir", data, "--set", f"save-root={save}"], check=True, stdout=subprocess.DEVNULL)
        base = [cli, "-q", "--data-dir", data, "--connections-per-host", "7", "--depth", str(depth)]
        return base + [url], base + ["-N", url], work
    if tool == "wget" and shutil.which("wget"):
        # wget 1.21 given a 304 for a page does not read its links from the copy;
        # --no-if-modified-since makes it compare by HEAD and recurse.
        c = ["wget", "-q", "-N", "--no-if-modified-since", "-r", "-l", str(depth), "-np", "-p", "-e", "robots=off",
             "-P", save, url]
        return c, c, work
    if tool == "httrack" and shutil.which("httrack"):
        first = ["httrack", url, "-O", save, "-q", f"-r{depth + 2}", "-c7", "-n", "-%!", "--max-rate=100000000",
                 "-s0", "-%v0", "-I0"]
        return first, ["httrack", "--update", "-O", save, "-q", "-%v0"], save
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(HERE), "build/default/src/cli/pagehaul-cli"))
    ap.add_argument("--site", default="python")
    ap.add_argument("--depth", type=int, default=1)
    ap.add_argument("--tools", default="pagehaul,wget,httrack")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--latency-ms", type=float, default=0.0)
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "scripts"))
    import offline_check

    package, root, start = offline_check.SITES[args.site]
    if not os.path.isfile(root + start) or not os.access(offline_check.NGINX, os.X_OK):
        raise SystemExit(f"{package} and nginx are needed (scripts/setup_sites.sh installs them)")
    server_dir = tempfile.mkdtemp(prefix="phbench-update-")
    nginx = offline_check.Nginx({args.site: root}, server_dir)
    nginx.start()
    port = nginx.ports[args.site]
    proxy = None
    url_port = port
    if args.latency_ms > 0:
        proxy = subprocess.Popen([sys.executable, os.path.join(HERE, "latency_proxy.py"), "--upstream", str(port),
                                  "--latency-ms", str(args.latency_ms)], stdout=subprocess.PIPE, text=True)
        url_port = int(proxy.stdout.readline())
    url = f"http://127.0.0.1:{url_port}{start}"
    results = {}
    try:
        for _ in range(args.runs):
            for tool in args.tools.split(","):
                work = tempfile.mkdtemp(prefix=f"phbench-{tool}-")
                try:
                    made = commands(tool, cli, url, args.depth, work)
                    if not made:
                        continue
                    first, second, cwd = made
                    subprocess.run(first, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    time.sleep(0.3)
                    offset = nginx.log_offset()
                    t0 = time.monotonic()
                    code = subprocess.run(second, cwd=cwd, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode
                    wall = time.monotonic() - t0
                    time.sleep(0.3)  # the last access-log lines
                    requests = nginx.requests_since(offset, port)[0]
                    bodies, sent, unchanged = nginx.bodies_since(offset, port)
                    results.setdefault(tool, []).append((wall, requests, bodies, sent, unchanged, code))
                finally:
                    shutil.rmtree(work, ignore_errors=True)
    finally:
        if proxy:
            proxy.kill()
        nginx.stop()
        shutil.rmtree(server_dir, ignore_errors=True)

    print(f"site {args.site} ({url}), depth {args.depth}, second run over an unchanged copy, "
          f"medians of {args.runs} run(s), {args.latency_ms:g} ms latency\n")
    print("| tool | wall | requests | bodies (200) | body bytes | 304 | exit |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for tool, rows in results.items():
        med = [statistics.median(r[i] for r in rows) for i in range(5)]
        print(f"| {tool} | {med[0]:.2f} s | {med[1]:.0f} | {med[2]:.0f} | {med[3]:,.0f} | {med[4]:.0f} | "
              f"{','.join(str(r[5]) for r in rows)} |")


if __name__ == "__main__":
    main()
