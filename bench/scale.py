#!/usr/bin/env python3
"""Cost as sites grow: generated sites of N pages served by nginx on 127.0.0.1
(no added latency), crawled at unlimited depth by pagehaul-cli, wget and wget2.

  python3 bench/scale.py --sizes 500,2000 --layouts flat,folders --runs 3
  python3 bench/scale.py --sizes 20000 --layouts flat --runs 1 --tools pagehaul
  python3 bench/scale.py --tools pagehaul,pagehaul-lean,wget,wget2

pagehaul-lean is pagehaul doing the work the peers do: no page texts (--kinds
without text) and no search index (its database cannot open); every page's body is
still kept for the next update.

Each page has 20 links to other pages of the site (chosen at random from a
fixed seed, so every run serves the same site), the shared stylesheet, script
and logo, three pictures of its own and 10-30 KB of text. Two layouts:

  flat     every page in the site's one folder (p1.html, p2.html, ...)
  folders  every page the index.html of a folder of its own (d1/index.html, ...)

Columns: wall time around the child, CPU (user + system) and peak RSS from
/usr/bin/time, ms of wall time per page, requests from nginx's access log, and
the files saved. Medians of the runs; peak RSS is the highest.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import offline_check  # noqa: E402  (nginx, as the real-site check runs it)

WORDS = "the of and to in is for that with on as by this from at are be or an was it which".split()
TIME = "/usr/bin/time"


def page_path(i, layout):
    if i == 0:
        return "index.html"
    return f"p{i}.html" if layout == "flat" else f"d{i}/index.html"


def generate(root, n, layout):
    """Writes the site below root (skipped when a complete one is there)."""
    done = os.path.join(root, ".complete")
    if os.path.exists(done):
        return
    rng = random.Random(7)
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "style.css"), "w") as f:
        f.write("body{margin:0;background:url(logo.png) no-repeat}\n")
    with open(os.path.join(root, "app.js"), "w") as f:
        f.write("var site = {ready: true};\n")
    with open(os.path.join(root, "logo.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(rng.randrange(256) for _ in range(600)))
    for i in range(n):
        path = page_path(i, layout)
        up = "../" if "/" in path else ""
        folder = os.path.dirname(os.path.join(root, path))
        os.makedirs(folder, exist_ok=True)
        links = "".join(f'<li><a href="{up}{page_path(rng.randrange(n), layout)}">page</a></li>\n' for _ in range(20))
        pictures = ""
        for k in range(3):
            name = f"i{i}_{k}.gif" if layout == "flat" else f"i{k}.gif"
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"GIF89a" + bytes(rng.randrange(256) for _ in range(300)))
            pictures += f'<img src="{name}" alt="">'
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1800, 5400)))
        body = (f'<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Page {i}</title>'
                f'<link rel="stylesheet" href="{up}style.css"><script src="{up}app.js"></script></head>'
                f'<body><img src="{up}logo.png" alt="">{pictures}<ul>\n{links}</ul><p>{text}</p></body></html>\n')
        with open(os.path.join(root, path), "w") as f:
            f.write(body)
    open(done, "w").close()


def commands(tool, cli, url, save, data):
    if tool in ("pagehaul", "pagehaul-lean"):
        setup = [[cli, "--data-dir", data, "--set", f"save-root={save}"], [cli, "--data-dir", data, "--set", "threads=7"]]
        # Seven connections to the one host, as wget2 is given seven threads.
        command = [cli, "--data-dir", data, "--yes", "-q", "--connections-per-host", "7", "--depth", "unlimited"]
        if tool == "pagehaul-lean":
            # The work the peers do: no page texts, and no search index (a folder
            # where its database would be keeps it from opening; the crawl goes on).
            os.makedirs(os.path.join(data, "search.db"))
            command += ["--kinds", "pages,pictures,music,flash,video"]
        return setup, command + [url]
    if tool == "wget":
        return [], ["wget", "-q", "-r", "-l", "inf", "-np", "-p", "-k", "-e", "robots=off", "-P", save, url]
    if tool == "wget2":
        # Seven connections, as pagehaul's seven workers; pictures are followed as
        # links in a recursive crawl.
        return [], ["wget2", "-q", "--max-threads=7", "-r", "-l", "0", "-np", "-k", "--robots=off", "-P", save, url]
    raise SystemExit(f"unknown tool {tool}")


def count_files(folder):
    return sum(len(names) for _, _, names in os.walk(folder))


def run_once(tool, cli, url, nginx, work):
    save = os.path.join(work, "save")
    data = os.path.join(work, "data")
    os.makedirs(save)
    os.makedirs(data)
    setup, command = commands(tool, cli, url, save, data)
    for c in setup:
        subprocess.run(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    offset = nginx.log_offset()
    times = os.path.join(work, "time.txt")
    t0 = time.monotonic()
    status = subprocess.run([TIME, "-f", "%M %U %S", "-o", times, *command], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, cwd=work).returncode
    wall = time.monotonic() - t0
    with open(times) as f:
        rss_kb, user, system = f.read().split()[-3:]
    time.sleep(0.2)  # nginx writes a line when the answer is sent
    requests = nginx.requests_since(offset, nginx.ports["site"])[0]
    return {"wall": wall, "cpu": float(user) + float(system), "rss": int(rss_kb) / 1024.0, "status": status,
            "requests": requests, "files": count_files(save)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(ROOT, "build/bench/src/cli/pagehaul-cli"))
    ap.add_argument("--sizes", default="500,2000")
    ap.add_argument("--layouts", default="flat,folders")
    ap.add_argument("--tools", default="pagehaul,wget,wget2")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sites", default=os.path.join(tempfile.gettempdir(), "pagehaul-scale-sites"),
                    help="where the generated sites are kept between runs")
    args = ap.parse_args()
    args.cli = os.path.abspath(args.cli)
    tools = [t for t in args.tools.split(",") if t.startswith("pagehaul") or shutil.which(t)]
    print(f"load average before: {os.getloadavg()[0]:.2f}")
    print("| pages | layout | tool | wall | CPU | ms/page | CPU ms/page | peak RSS | requests | files | exit |")
    print("|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for layout in args.layouts.split(","):
        for n in (int(s) for s in args.sizes.split(",")):
            root = os.path.join(args.sites, f"{layout}-{n}")
            generate(root, n, layout)
            work_root = tempfile.mkdtemp(prefix="phscale-")
            nginx = offline_check.Nginx({"site": root}, work_root)
            nginx.start()
            try:
                url = f"http://127.0.0.1:{nginx.ports['site']}/index.html"
                results = {t: [] for t in tools}
                for r in range(args.runs):
                    for tool in tools:  # in turns, so a change of load touches each alike
                        work = os.path.join(work_root, f"{tool}-{r}")
                        results[tool].append(run_once(tool, args.cli, url, nginx, work))
                        shutil.rmtree(work, ignore_errors=True)
                for tool in tools:
                    rs = results[tool]
                    wall = statistics.median(x["wall"] for x in rs)
                    cpu = statistics.median(x["cpu"] for x in rs)
                    print(f"| {n} | {layout} | {tool} | {wall:.2f} s | {cpu:.2f} s | {1000 * wall / n:.2f} | "
                          f"{1000 * cpu / n:.2f} | {max(x['rss'] for x in rs):.1f} MB | "
                          f"{statistics.median(x['requests'] for x in rs):.0f} | "
                          f"{statistics.median(x['files'] for x in rs):.0f} | {rs[-1]['status']} |", flush=True)
            finally:
                nginx.stop()
                shutil.rmtree(work_root, ignore_errors=True)
    print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
