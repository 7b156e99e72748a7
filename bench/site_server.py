#!/usr/bin/env python3
"""Local test site for the download benchmarks, served on 127.0.0.1.

Three works, generated in memory from a fixed seed (the same bytes every run):
  /a/index.html  one page of ~60 KB with 80 references (pictures, CSS files whose
                 url() pictures are fetched too, JS, mp3 and flv), ~35 MB in all
  /s/index.html  a site of 40 pages, three link levels below the start page, each
                 page with pictures and same-site anchors
  /m/index.html  one page with seven large media files (memory under streaming)

Every request waits --latency-ms before it is answered (each on its own thread,
so parallel requests wait in parallel). The server counts requests and bytes;
GET /__stats answers them as JSON, GET /__reset sets them back to zero (neither is
counted).

  python3 bench/site_server.py --port 8765 --latency-ms 40
"""

import argparse
import json
import random
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

KB = 1024
MB = 1024 * 1024


def random_bytes(rng, n, head):
    """n bytes that start like a real file of the kind (never like a web page)."""
    block = rng.randbytes(min(n, 64 * KB))
    body = (block * (n // len(block) + 1))[: n - len(head)]
    return head + body


HEADS = {
    "jpg": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00",
    "png": b"\x89PNG\r\n\x1a\n",
    "gif": b"GIF89a",
    "mp3": b"ID3\x03\x00\x00\x00",
    "flv": b"FLV\x01\x05\x00\x00\x00\x09",
}

FILLER_WORDS = (
    "blueberry branch river stone morning window garden letter paper summer "
    "orchard mountain harbor lantern meadow bridge willow autumn candle"
).split()


def filler(rng, n):
    words = []
    size = 0
    while size < n:
        w = rng.choice(FILLER_WORDS)
        words.append(w)
        size += len(w) + 1
    return " ".join(words)


def build_page_work(rng, files):
    """(a): one ~60 KB page, 80 references, ~35 MB."""
    refs = []
    # 8 CSS files, each with 3 url() pictures of its own.
    for i in range(1, 9):
        pics = []
        for j in range(1, 4):
            # Beside the page: a url() inside a CSS file is resolved against the
            # page's folder by pagehaul and against the CSS file's by the others.
            name = f"/a/bg{i}_{j}.png"
            files[name] = ("image/png", random_bytes(rng, 24 * KB + rng.randrange(16 * KB), HEADS["png"]))
            pics.append(f"bg{i}_{j}.png")
        css = "".join(f".c{i}_{k} {{ background: url({p}) no-repeat; }}\n" for k, p in enumerate(pics))
        css += filler(rng, 2 * KB).replace(" ", "\n/* */ ") + "\n"
        files[f"/a/s{i}.css"] = ("text/css", css.encode())
        refs.append(f'<link rel="stylesheet" type="text/css" href="s{i}.css">')
    for i in range(1, 9):
        js = f"var v{i} = '{filler(rng, 3 * KB)}';\nfunction f{i}() {{ return v{i}.length; }}\n"
        files[f"/a/js/j{i}.js"] = ("application/javascript", js.encode())
        refs.append(f'<script type="text/javascript" src="js/j{i}.js"></script>')
    for i in range(1, 57):
        ext = ("jpg", "png", "gif")[i % 3]
        size = 30 * KB + rng.randrange(60 * KB)
        files[f"/a/img/p{i}.{ext}"] = (f"image/{'jpeg' if ext == 'jpg' else ext}", random_bytes(rng, size, HEADS[ext]))
        refs.append(f'<img src="img/p{i}.{ext}" alt="picture {i}" width="120" height="90">')
    for i in range(1, 6):
        files[f"/a/media/m{i}.mp3"] = ("audio/mpeg", random_bytes(rng, 3 * MB + 300 * KB, HEADS["mp3"]))
        refs.append(f'<embed src="media/m{i}.mp3" width="200" height="20">')
    for i in range(1, 4):
        files[f"/a/media/v{i}.flv"] = ("video/x-flv", random_bytes(rng, 4 * MB, HEADS["flv"]))
        refs.append(f'<embed src="media/v{i}.flv" width="320" height="240">')
    head = [r for r in refs if r.startswith("<link") or r.startswith("<script")]
    body_refs = [r for r in refs if r not in head]
    per_ref = (60 * KB - 2 * KB) // len(body_refs)
    body = []
    for r in body_refs:
        text = filler(rng, max(40, per_ref - len(r) - 20))
        body.append(f"<p>{text}&nbsp;{r}</p>\n")
    page = (
        "<html>\n<head>\n<title>page work</title>\n"
        + "\n".join(head)
        + "\n</head>\n<body>\n"
        + "".join(body)
        + "</body>\n</html>\n"
    )
    files["/a/index.html"] = ("text/html", page.encode())


def build_site_work(rng, files):
    """(b): 40 pages, three link levels below /s/index.html, 3 pictures each."""
    children = {}
    names = ["index.html"]
    frontier = ["index.html"]
    for level in range(1, 4):
        nxt = []
        for parent in frontier:
            kids = [f"l{level}_{len(names) + k}.html" for k in range(3)]
            children[parent] = kids
            names.extend(kids)
            nxt.extend(kids)
        frontier = nxt
    for name in names:
        stem = name[:-5]
        pics = []
        for j in range(1, 4):
            pic = f"pic/{stem}_{j}.jpg"
            files[f"/s/{pic}"] = ("image/jpeg", random_bytes(rng, 16 * KB + rng.randrange(16 * KB), HEADS["jpg"]))
            pics.append(f'<img src="{pic}" alt="{stem} {j}">')
        links = [f'<a href="{kid}">{kid}</a>' for kid in children.get(name, [])]
        if name != "index.html":
            links.append('<a href="index.html">home</a>')
        body = "".join(f"<p>{filler(rng, 600)}</p>\n{p}\n" for p in pics)
        page = (
            f"<html>\n<head><title>{stem}</title></head>\n<body>\n<h1>{stem}</h1>\n"
            + body
            + "<ul>\n"
            + "".join(f"<li>{link}</li>\n" for link in links)
            + "</ul>\n</body>\n</html>\n"
        )
        files[f"/s/{name}"] = ("text/html", page.encode())


def build_memory_work(rng, files, size_mb):
    """(m): seven large media files, streamed by seven workers at once."""
    refs = []
    for i in range(1, 8):
        ext = "mp3" if i % 2 else "flv"
        files[f"/m/big{i}.{ext}"] = ("application/octet-stream", random_bytes(rng, size_mb * MB, HEADS[ext]))
        refs.append(f'<p>large file {i} <embed src="big{i}.{ext}"></p>\n')
    page = "<html>\n<head><title>large</title></head>\n<body>\n" + "".join(refs) + "</body>\n</html>\n"
    files["/m/index.html"] = ("text/html", page.encode())


def build_files(big_mb):
    rng = random.Random(3401)
    files = {}
    build_page_work(rng, files)
    build_site_work(rng, files)
    build_memory_work(rng, files, big_mb)
    return files


def work_summary(files, prefix):
    chosen = {k: v for k, v in files.items() if k.startswith(prefix)}
    return len(chosen), sum(len(v[1]) for v in chosen.values())


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.requests = 0
            self.not_found = 0
            self.missing = []
            self.log = []  # (start, end, path) of the first 400 requests
            self.bytes = 0
            self.first = None
            self.last_end = None
            # Time inside the span with no request being answered: the client was
            # waiting on itself.
            self.in_flight = 0
            self.idle = 0.0
            self.idle_since = None

    def snapshot(self):
        with self.lock:
            return {
                "requests": self.requests,
                "not_found": self.not_found,
                "missing": list(self.missing),
                "bytes": self.bytes,
                "first": self.first,
                "last_end": self.last_end,
                "idle": self.idle,
                "log": list(self.log),
            }


def make_handler(files, stats, latency):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and a small body go out as two writes: without this the second
        # waits for the client's delayed ACK (~40 ms) on a kept-alive connection.
        disable_nagle_algorithm = True
        server_version = "benchsite/1"

        def log_message(self, *args):
            pass

        def _control(self):
            path = self.path.split("?", 1)[0]
            if path == "/__stats":
                body = json.dumps(stats.snapshot()).encode()
            elif path == "/__reset":
                stats.reset()
                body = b"{}"
            else:
                return False
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True

        def _serve(self, with_body):
            if self._control():
                return
            now = time.time()
            with stats.lock:
                stats.requests += 1
                if stats.first is None:
                    stats.first = now
                if stats.in_flight == 0 and stats.idle_since is not None:
                    stats.idle += now - stats.idle_since
                stats.in_flight += 1
            try:
                self._answer(with_body)
            finally:
                with stats.lock:
                    stats.in_flight -= 1
                    stats.last_end = time.time()
                    if len(stats.log) < 400:
                        stats.log.append((now, stats.last_end, self.path))
                    if stats.in_flight == 0:
                        stats.idle_since = stats.last_end

        def _answer(self, with_body):
            if latency > 0:
                time.sleep(latency)
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            if path.endswith("/"):
                path += "index.html"
            entry = files.get(path)
            if entry is None:
                with stats.lock:
                    stats.not_found += 1
                    if len(stats.missing) < 20:
                        stats.missing.append(path)
                body = b"<html><body>not found</body></html>"
                self.send_response(404)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if with_body:
                    self.wfile.write(body)
            else:
                ctype, body = entry
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Last-Modified", "Tue, 15 Dec 2026 00:00:00 GMT")
                self.send_header("Keep-Alive", "timeout=5, max=1000")
                self.end_headers()
                if with_body:
                    view = memoryview(body)
                    try:
                        for at in range(0, len(body), 256 * KB):
                            self.wfile.write(view[at : at + 256 * KB])
                    except (BrokenPipeError, ConnectionResetError):
                        return
                    with stats.lock:
                        stats.bytes += len(body)

        def do_GET(self):
            self._serve(True)

        def do_HEAD(self):
            self._serve(False)

    return Handler


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=0, help="0: any free port (printed on the first line)")
    ap.add_argument("--latency-ms", type=float, default=0.0)
    ap.add_argument("--big-mb", type=int, default=24, help="size of each of the seven large files")
    ap.add_argument("--dump", metavar="PATH", help="write the bytes served at PATH to stdout and end")
    args = ap.parse_args()
    files = build_files(args.big_mb)
    if args.dump:
        if args.dump not in files:
            print(f"no such path: {args.dump}", file=sys.stderr)
            return 1
        sys.stdout.buffer.write(files[args.dump][1])
        return 0
    stats = Stats()
    server = Server(("127.0.0.1", args.port), make_handler(files, stats, args.latency_ms / 1000.0))
    summary = {p: work_summary(files, p) for p in ("/a/", "/s/", "/m/")}
    print(json.dumps({"port": server.server_address[1], "works": summary}), flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
