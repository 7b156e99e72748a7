#!/usr/bin/env python3
"""Saves real documentation sites served on 127.0.0.1 and checks that the saved copy
works offline: every reference that loads something resolves to a file on disk.

The sites are Debian documentation packages (scripts/setup_sites.sh installs them),
served by nginx (gzip on) on 127.0.0.1, one port per site:

  python    python3-doc       /usr/share/doc/python3/html       start /index.html
  qt        qtbase5-doc-html  /usr/share/qt5/doc                start /qtcore/qtcore-index.html
  handbook  debian-handbook   /usr/share/doc/debian-handbook/html  start /zh-CN/index.html
  apache    apache2-doc       /usr/share/doc/apache2-doc/manual start /zh-cn/index.html

For each site and tool the start page is saved at the chosen depth into a fresh
folder (pagehaul-cli with a throw-away data folder and HOME; or wget -p -k), then
every saved .htm/.html page and .css file is read and each reference in it that a
browser would load or follow is resolved the way a browser resolves it against the
file:// address of the file that holds it:

  pages:  src (img, script, iframe, frame, embed, audio, video, source, track,
          input), href of <link> stylesheets, icons and preloads, srcset and
          imagesrcset candidates, data-src, poster, background, <object data>,
          <param> movie/src/url values, <a>/<area> href, style="" attributes and
          <style> blocks (as CSS); HTML character references are decoded and "\\"
          counts as "/" (as in any address of a file or http page).
  CSS:    url() and @import, with CSS escapes decoded first (so "css\\2_x.css"
          in a stylesheet names the character U+0002, as a browser reads it).

The #fragment and ?query are dropped and the path percent-decoded. A reference is

  on disk    it names a regular file that exists;
  absolute   an http(s) address (left for the network; counted, not a fault);
  dangling   anything else that names a file: a relative or root-relative path
             to a file that is missing or is a folder, or "//host/path" (which
             from a file:// page names a file, not the site).

Every other saved file (scripts, pictures, fonts, archives: files no tool rewrites)
whose name matches a served file's (the saved name, without wget's ?query, without
pagehaul's leading "N_" number) must equal one such file byte for byte; one that
does not is counted "altered" (cut, or text changed inside).

Same-page anchors (#x, empty), data:, javascript:, mailto: and the like are not
counted. String literals in inline scripts that look like the relative name of a
stylesheet, script or picture are resolved too and reported beside (a heuristic:
never a fault on its own).

Prints a table per run: the pages of the site within the depth (counted on the
served folder: anchors to its own pages, level by level), pages, stylesheets and
files saved, references checked, on disk, absolute, dangling (of them anchors; by
kind, and the first few distinct ones listed, loading references first), requests
and error answers seen by the server, wall time.

Exit status: 0 every run clean; 1 a dangling reference, an altered file, a tool
that failed or timed out, a start page not saved, or (--require-pages) fewer pages
saved than lie within the depth; 2 usage error; --missing-exit (default 2) when a
documentation package, nginx or the tool is missing.

  scripts/offline_check.py                          # all sites, depth 1, pagehaul
  scripts/offline_check.py --sites python,qt --depth 0 --tools pagehaul,wget
  scripts/offline_check.py --wget                   # wget's copies only
  scripts/offline_check.py --sites python:/howto/index.html --depth 1
  scripts/offline_check.py --serve qt               # serve only (prints the port)
"""

import argparse
import html.parser
import json
import os
import posixpath
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

SITES = {
    # name: (package, served folder, start page)
    "python": ("python3-doc", "/usr/share/doc/python3/html", "/index.html"),
    "qt": ("qtbase5-doc-html", "/usr/share/qt5/doc", "/qtcore/qtcore-index.html"),
    "handbook": ("debian-handbook", "/usr/share/doc/debian-handbook/html", "/zh-CN/index.html"),
    "apache": ("apache2-doc", "/usr/share/doc/apache2-doc/manual", "/zh-cn/index.html"),
}

NGINX = "/usr/sbin/nginx"
MIME_TYPES = "/etc/nginx/mime.types"

# ---------------------------------------------------------------------------------
# The server


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """One nginx master (not a daemon) serving each site on its own 127.0.0.1 port,
    with its configuration, logs and temporary folders in a folder of its own."""

    def __init__(self, sites, workdir):
        self.sites = sites  # name -> root
        self.dir = os.path.join(workdir, "nginx")
        os.makedirs(self.dir, exist_ok=True)
        self.ports = {name: free_port() for name in sites}
        self.access_log = os.path.join(self.dir, "access.log")
        self.proc = None

    def config(self):
        d = self.dir
        servers = "".join(
            f"""
    server {{
        listen 127.0.0.1:{self.ports[name]};
        server_name {name};
        root {root};
        index index.html;
    }}"""
            for name, root in self.sites.items()
        )
        # Temporary folders inside our own folder: the built-in ones under
        # /var/lib/nginx are root's.
        temps = "".join(f"    {k}_temp_path {d}/{k};\n" for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        user = "user root;\n" if os.geteuid() == 0 else ""
        return f"""{user}worker_processes 1;
daemon off;
pid {d}/nginx.pid;
error_log {d}/error.log warn;
events {{ worker_connections 512; }}
http {{
    include {MIME_TYPES};
    default_type application/octet-stream;
    log_format check '$server_port $status $body_bytes_sent "$request_uri"';
    access_log {self.access_log} check;
{temps}    sendfile on;
    keepalive_timeout 30;
    gzip on;
    gzip_min_length 256;
    gzip_types text/css text/javascript application/javascript application/json image/svg+xml text/plain text/xml;
    {servers}
}}
"""

    def start(self):
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(self.config())
        self.proc = subprocess.Popen(
            [NGINX, "-p", self.dir + "/", "-e", os.path.join(self.dir, "error.log"), "-c", conf],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.dir, "stderr.log"), "wb"),
        )
        deadline = time.monotonic() + 10
        pending = set(self.ports.values())
        while pending and time.monotonic() < deadline:
            if self.proc.poll() is not None:
                break
            for port in list(pending):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                    pending.discard(port)
                except OSError:
                    pass
            if pending:
                time.sleep(0.05)
        if pending:
            self.stop()
            err = ""
            for name in ("stderr.log", "error.log"):
                p = os.path.join(self.dir, name)
                if os.path.exists(p):
                    err += open(p, errors="replace").read()
            raise RuntimeError(f"nginx did not start:\n{err}")

    def log_offset(self):
        return os.path.getsize(self.access_log) if os.path.exists(self.access_log) else 0

    def requests_since(self, offset, port):
        """(requests, error answers, their statuses and first paths, robots.txt requests) on port
        since offset."""
        requests = errors = robots = 0
        failed = []
        statuses = {}
        if not os.path.exists(self.access_log):
            return 0, 0, [], 0
        with open(self.access_log, "rb") as f:
            f.seek(offset)
            for line in f.read().decode("utf-8", "replace").splitlines():
                parts = line.split(" ", 3)
                if len(parts) < 4 or parts[0] != str(port):
                    continue
                requests += 1
                if parts[3].strip().strip(chr(34)) == "/robots.txt":
                    robots += 1
                if parts[1] >= "400":
                    errors += 1
                    statuses[parts[1]] = statuses.get(parts[1], 0) + 1
                    if len(failed) < 5:
                        failed.append(f"{parts[1]} {parts[3].strip(chr(34))}")
        if statuses:
            failed.insert(0, ", ".join(f"{n} x {code}" for code, n in sorted(statuses.items())) + ", first:")
        return requests, errors, failed, robots

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# ---------------------------------------------------------------------------------
# Reading references


def read_text(path):
    with open(path, "rb") as f:
        # Bytes that are not UTF-8 survive as surrogates and go back unchanged
        # into the file names looked up on disk.
        return f.read().decode("utf-8", "surrogateescape")


HEX_ESCAPE = re.compile(r"([0-9A-Fa-f]{1,6})(\r\n|[ \t\n\r\f])?")


def css_unescape(s):
    out = []
    i = 0
    while i < len(s):
        c = s[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(s):
            out.append("\ufffd")
            break
        m = HEX_ESCAPE.match(s, i + 1)
        if m:
            cp = int(m.group(1), 16)
            out.append(chr(cp) if 0 < cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF else "\ufffd")
            i = m.end()
        elif s[i + 1] == "\n":
            i += 2  # a line continued inside a string
        else:
            out.append(s[i + 1])
            i += 2
    return "".join(out)


CSS_COMMENT = re.compile(r"/\*.*?(\*/|\Z)", re.S)
CSS_URL = re.compile(r"""url\(\s*(?:"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'|((?:[^\s"'()\\]|\\.)*))\s*\)""", re.I | re.S)
CSS_IMPORT_STRING = re.compile(r"""@import\s+(?:"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)')""", re.I | re.S)


def css_references(text, first_line=1):
    """(line, kind, reference) of every url() and @import "..." in CSS text."""
    # Comments become spaces of the same lines, so that line numbers hold.
    text = CSS_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n") + " ", text)
    found = []
    for m in CSS_URL.finditer(text):
        ref = next(g for g in m.groups() if g is not None)
        is_import = re.search(r"@import\s+$", text[max(0, m.start() - 40) : m.start()], re.I) is not None
        found.append((m.start(), "@import" if is_import else "css url()", css_unescape(ref)))
    for m in CSS_IMPORT_STRING.finditer(text):
        ref = next(g for g in m.groups() if g is not None)
        found.append((m.start(), "@import", css_unescape(ref)))
    found.sort()
    return [(first_line + text.count("\n", 0, at), kind, ref) for at, kind, ref in found]


JS_STRING = re.compile(r""""((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'""")
JS_FILE_NAME = re.compile(r"^[^\s<>:?#*\"'/][^\s<>:?#*\"']*\.(css|js|png|gif|jpe?g|svg|ico|webp)$", re.I)
JS_ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|[0-7]{1,3}|.)", re.S)


def js_unescape(s):
    def one(m):
        e = m.group(1)
        if e[0] in "xu" and len(e) > 1:
            return chr(int(e[1:], 16))
        if e[0] in "01234567":
            return chr(int(e, 8))
        return {"n": "\n", "t": "\t", "r": "\r", "b": "\b", "f": "\f", "v": "\v"}.get(e, e)

    return JS_ESCAPE.sub(one, s)


def srcset_candidates(value):
    """The address of each candidate of a srcset value."""
    urls = []
    i, n = 0, len(value)
    while i < n:
        while i < n and (value[i].isspace() or value[i] == ","):
            i += 1
        start = i
        while i < n and not value[i].isspace():
            i += 1
        url = value[start:i]
        if url.endswith(","):
            url = url.rstrip(",")
        else:
            depth = 0
            while i < n:
                if value[i] == "(":
                    depth += 1
                elif value[i] == ")":
                    depth = max(0, depth - 1)
                elif value[i] == "," and depth == 0:
                    break
                i += 1
        if url:
            urls.append(url)
    return urls


LOADING_RELS = {"stylesheet", "icon", "apple-touch-icon", "apple-touch-icon-precomposed", "mask-icon", "preload",
                "modulepreload", "image_src"}
SRC_TAGS = {"img", "script", "iframe", "frame", "embed", "audio", "video", "source", "track", "input"}
BACKGROUND_TAGS = {"body", "table", "td", "th", "tr", "tbody", "thead", "tfoot"}
PARAM_NAMES = {"movie", "src", "url", "filename", "data"}


class PageScan(html.parser.HTMLParser):
    """Collects (line, kind, reference) of one page; kind "a" for anchors."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.refs = []
        self.script_strings = []
        self.base = None
        self.in_tag = None
        self.block_line = 0

    def add(self, kind, value):
        if value is not None:
            self.refs.append((self.getpos()[0], kind, value))

    def handle_starttag(self, tag, attrs):
        a = {}
        for k, v in attrs:
            a.setdefault(k, v)
        if tag in ("style", "script"):
            self.in_tag = tag
            self.block_line = self.getpos()[0]
        if tag == "base" and a.get("href") and self.base is None:
            self.base = a["href"]
        if tag in SRC_TAGS:
            self.add(f"{tag} src", a.get("src"))
        if tag in ("img", "source"):
            for url in srcset_candidates(a.get("srcset") or ""):
                self.add("srcset", url)
        if tag == "img":
            self.add("data-src", a.get("data-src"))
        if tag == "video":
            self.add("poster", a.get("poster"))
        if tag in BACKGROUND_TAGS:
            self.add("background", a.get("background"))
        if tag == "object":
            self.add("object data", a.get("data"))
        if tag == "param" and (a.get("name") or "").lower() in PARAM_NAMES:
            self.add("param", a.get("value"))
        if tag == "link":
            rels = set((a.get("rel") or "").lower().split())
            if rels & LOADING_RELS or "icon" in (a.get("rel") or "").lower():
                self.add("link " + ("stylesheet" if "stylesheet" in rels else "icon/preload"), a.get("href"))
                for url in srcset_candidates(a.get("imagesrcset") or ""):
                    self.add("srcset", url)
        if tag in ("a", "area"):
            self.add("a", a.get("href"))
        if a.get("style"):
            line = self.getpos()[0]
            for _, kind, ref in css_references(a["style"]):
                self.refs.append((line, "style attr " + kind, ref))

    def handle_endtag(self, tag):
        if tag == self.in_tag:
            self.in_tag = None

    def handle_data(self, data):
        if self.in_tag == "style":
            for line, kind, ref in css_references(data, self.block_line):
                self.refs.append((line, "<style> " + kind, ref))
        elif self.in_tag == "script":
            for m in JS_STRING.finditer(data):
                value = js_unescape(m.group(1) if m.group(1) is not None else m.group(2))
                raw = m.group(1) if m.group(1) is not None else m.group(2)
                if JS_FILE_NAME.match(value) or JS_FILE_NAME.match(raw.replace("\\\\", "\\")):
                    self.script_strings.append((self.block_line + data.count("\n", 0, m.start()), value))


# ---------------------------------------------------------------------------------
# Resolving references

SCHEME = re.compile(r"^([A-Za-z][A-Za-z0-9+.-]*):")
C0_SPACE = " \t\n\r\f\x00\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"


def resolve(ref, holder, base=None):
    """("disk"|"absolute"|"dangling"|None, detail) for a reference found in the file
    holder; None for references that name no file (same page, data:, mailto:...)."""
    ref = ref.strip(C0_SPACE).replace("\t", "").replace("\n", "").replace("\r", "")
    if not ref:
        return None, ""
    m = SCHEME.match(ref)
    if m:
        scheme = m.group(1).lower()
        if scheme in ("http", "https"):
            return "absolute", ref
        if scheme != "file":
            return None, ""
        rest = ref[m.end() :].replace("\\", "/")
        path = urllib.parse.urlsplit("file:" + rest).path
        return check_path(urllib.parse.unquote_to_bytes(path))
    ref = ref.replace("\\", "/")
    if base is not None:
        kind, detail = base
        if kind == "absolute":
            return "absolute", urllib.parse.urljoin(detail, ref)
    if ref.startswith("//"):
        return "dangling", "an address without a scheme names a file:// host"
    if ref.startswith("#"):
        return None, ""
    path = ref.split("#", 1)[0].split("?", 1)[0]
    if not path:
        return "disk", holder  # ?query only: the file itself
    raw = urllib.parse.unquote_to_bytes(path)
    if raw.startswith(b"/"):
        return check_path(raw)
    folder = os.path.dirname(os.fsencode(base[1] if base else holder))
    return check_path(os.path.join(folder, raw))


def visible(text):
    """Control characters shown as escapes: a path that holds U+0002 must say so."""
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)


def check_path(raw):
    target = posixpath.normpath(raw)
    if os.path.isfile(target):
        return "disk", os.fsdecode(target)
    if os.path.isdir(target):
        return "dangling", f"{visible(os.fsdecode(target))} is a folder"
    return "dangling", f"{visible(os.fsdecode(target))} does not exist"


PAGE_NAME = re.compile(r"\.(x?html?|shtml)(\.[A-Za-z]{2}(-[A-Za-z]{2,4})?)?$", re.I)


class Result:
    def __init__(self):
        self.pages = self.css = self.files = self.bytes = 0
        self.checked = self.disk = self.absolute = self.dangling = self.dangling_links = 0
        self.by_kind = {}
        # Distinct (kind, reference) examples, loading references and anchors apart:
        # a missing stylesheet matters more than a link to a page not saved.
        self.examples = {"load": {}, "link": {}}
        self.compared = self.altered = 0
        self.altered_examples = []
        self.script_strings = self.script_missing = 0
        self.script_examples = []


class ServedFiles:
    """The files of the served folder by name, to tell whether a saved file that no
    one rewrites (script, picture, font, archive...) holds the served bytes whole."""

    def __init__(self, root):
        self.by_name = {}
        for folder, _, names in os.walk(root, followlinks=True):
            for n in names:
                self.by_name.setdefault(n, []).append(os.path.join(folder, n))

    def candidates(self, saved_name):
        # wget keeps a ?query in the name; pagehaul puts a "N_" number in front.
        names = [saved_name, saved_name.split("?", 1)[0], re.sub(r"^\d+_", "", saved_name)]
        found = []
        for n in dict.fromkeys(names):
            found += self.by_name.get(n, [])
        return found


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def check_whole(path, served, r, root, keep_examples):
    candidates = served.candidates(os.path.basename(path))
    if not candidates:
        return
    r.compared += 1
    if any(same_bytes(path, c) for c in candidates):
        return
    r.altered += 1
    if len(r.altered_examples) < keep_examples:
        sizes = sorted({os.path.getsize(c) for c in candidates})
        r.altered_examples.append(f"{os.path.relpath(path, root)}: {os.path.getsize(path)} bytes, served "
                                  f"{' or '.join(map(str, sizes[:3]))} bytes, no served file of that name equal")


def check_tree(root, keep_examples, served=None):
    r = Result()
    pages, sheets = [], []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for n in sorted(names):
            p = os.path.join(folder, n)
            if not os.path.isfile(p) or os.path.islink(p):
                continue
            r.files += 1
            r.bytes += os.path.getsize(p)
            if PAGE_NAME.search(n):
                pages.append(p)
            elif n.lower().endswith(".css") or ".css?" in n.lower():
                sheets.append(p)
            elif served is not None and not n.endswith(".txt"):
                check_whole(p, served, r, root, keep_examples)
    r.pages, r.css = len(pages), len(sheets)

    def count(holder, line, kind, ref, base=None):
        state, detail = resolve(ref, holder, base)
        if state is None:
            return
        r.checked += 1
        if state == "disk":
            r.disk += 1
        elif state == "absolute":
            r.absolute += 1
        else:
            r.dangling += 1
            if kind == "a":
                r.dangling_links += 1
            r.by_kind[kind] = r.by_kind.get(kind, 0) + 1
            group = r.examples["link" if kind == "a" else "load"]
            if len(group) < keep_examples and (kind, ref) not in group:
                shown = detail.replace(os.path.abspath(root) + "/", "")
                group[(kind, ref)] = f"{os.path.relpath(holder, root)}:{line} [{kind}] {ref!r} -> {shown}"

    for p in pages:
        scan = PageScan()
        try:
            scan.feed(read_text(p))
            scan.close()
        except Exception as e:  # a page the parser cannot read is a finding, not a crash
            r.dangling += 1
            r.by_kind["unreadable page"] = r.by_kind.get("unreadable page", 0) + 1
            r.examples["load"][("unreadable", p)] = f"{os.path.relpath(p, root)}: not readable as HTML: {e}"
            continue
        base = None
        if scan.base is not None:
            state, detail = resolve(scan.base, p)
            if state == "absolute":
                base = ("absolute", detail)
            elif state == "disk" or (state == "dangling" and scan.base.rstrip().endswith("/")):
                target = os.path.join(os.path.dirname(p), scan.base.split("#")[0].split("?")[0])
                base = ("file", posixpath.normpath(target if not target.endswith("/") else target + "x"))
        for line, kind, ref in scan.refs:
            count(p, line, kind, ref, base)
        for line, value in scan.script_strings:
            state, detail = resolve(value, p, base)
            if state is None:
                continue
            r.script_strings += 1
            if state == "dangling":
                r.script_missing += 1
                if len(r.script_examples) < 3:
                    shown = detail.replace(os.path.abspath(root) + "/", "")
                    r.script_examples.append(f"{os.path.relpath(p, root)}:{line} {value!r} -> {shown}")
    for p in sheets:
        for line, kind, ref in css_references(read_text(p)):
            count(p, line, kind, ref)
    return r


def site_pages(root, start, depth):
    """How many pages of the served folder lie within depth links of the start page
    (anchors and areas to files of the same site, fragments and queries dropped,
    a folder standing for its index.html): what a copy at that depth holds."""
    seen = {posixpath.normpath(root + start)}
    level = list(seen)
    for _ in range(depth):
        following = []
        for page in level:
            scan = PageScan()
            try:
                scan.feed(read_text(page))
                scan.close()
            except Exception:
                continue
            for _, kind, ref in scan.refs:
                if kind != "a":
                    continue
                ref = ref.strip()
                if ref.startswith("/") and not ref.startswith("//"):
                    ref = os.path.relpath(root, os.path.dirname(page)) + ref  # the site's root, not the disk's
                state, detail = resolve(ref, page)
                if state == "dangling" and detail.endswith(" is a folder"):
                    detail = posixpath.join(detail[: -len(" is a folder")], "index.html")
                    state = "disk" if os.path.isfile(detail) else None
                if state != "disk" or detail in seen or not PAGE_NAME.search(detail):
                    continue
                if not os.path.realpath(detail).startswith(os.path.realpath(root) + "/") and \
                        not detail.startswith(root.rstrip("/") + "/"):
                    continue
                seen.add(detail)
                following.append(detail)
        level = following
    return len(seen)


# ---------------------------------------------------------------------------------
# The tools


def run_tool(tool, cli, url, depth, workdir, timeout):
    """Saves url with the tool into workdir/save; (exit code or "timeout", wall s, save folder)."""
    # The tool runs in its own home: a relative path would name another folder there.
    workdir = os.path.abspath(workdir)
    save = os.path.join(workdir, "save")
    home = os.path.join(workdir, "home")
    os.makedirs(save)
    os.makedirs(home)
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), TMPDIR=home)
    # Nothing reaches anything but 127.0.0.1, whatever the environment says.
    for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(k, None)
    env["no_proxy"] = "*"
    if tool == "pagehaul":
        data = os.path.join(home, "data", "suihe")
        subprocess.run([cli, "--data-dir", data, "--set", f"save-root={save}"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        command = [cli, "--data-dir", data, "--yes", "--depth", str(depth), url]
    else:
        recursive = ["-r", "-l", str(depth), "-np"] if depth > 0 else []
        command = ["wget", "-nv", "-p", "-k", "-e", "robots=off", *recursive, "-P", save, url]
    log_path = os.path.join(workdir, f"{tool}.log")
    t0 = time.monotonic()
    with open(log_path, "wb") as log:
        child = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env,
                                 cwd=home, start_new_session=True)
        try:
            code = child.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            code = "timeout"
        except BaseException:
            # Its own session keeps it from our Ctrl-C: end it with us.
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            raise
    return code, time.monotonic() - t0, save, log_path


def start_page_file(tool, save, url, log_path):
    """The saved copy of the start page, for the screenshots."""
    if tool == "wget":
        parts = urllib.parse.urlsplit(url)
        p = os.path.join(save, parts.netloc, parts.path.lstrip("/"))
        return p if os.path.isfile(p) else None
    # pagehaul's save log names the page file first: "保存 | ... <path>"
    name = posixpath.basename(urllib.parse.urlsplit(url).path) or "网页.htm"
    found = []
    for folder, _, names in os.walk(save):
        if name in names:
            found.append(os.path.join(folder, name))
    return min(found, key=len) if found else None


# ---------------------------------------------------------------------------------


def print_table(rows, list_n):
    print("| site | tool | depth | exit | wall s | site pages | pages | css | files | MB | refs | on disk | absolute "
          "| dangling | of them anchors | files compared | altered | requests | 4xx/5xx |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for row in rows:
        r = row["result"]
        print(f"| {row['site']} | {row['tool']} | {row['depth']} | {row['exit']} | {row['wall']:.1f} | "
              f"{row['expected']} | {r.pages} | "
              f"{r.css} | {r.files} | {r.bytes / 1e6:.1f} | {r.checked} | {r.disk} | {r.absolute} | {r.dangling} | "
              f"{r.dangling_links} | {r.compared} | {r.altered} | "
              f"{row['requests']} | {row['errors']} |")
    print()
    for row in rows:
        r = row["result"]
        head = f"{row['site']} / {row['tool']}"
        if r.dangling:
            kinds = ", ".join(f"{k} {v}" for k, v in sorted(r.by_kind.items(), key=lambda kv: -kv[1]))
            print(f"{head}: {r.dangling} dangling ({kinds})")
            for e in list(r.examples["load"].values())[:list_n]:
                print(f"    {e}")
            for e in list(r.examples["link"].values())[: max(2, list_n // 3)]:
                print(f"    {e}")
        else:
            print(f"{head}: no dangling reference")
        if r.altered:
            print(f"    {r.altered} of {r.compared} files saved altered or cut:")
            for e in r.altered_examples[:list_n]:
                print(f"      {e}")
        if row["start_file"] is None:
            print("    the start page was not saved")
        if row["short"]:
            print(f"    {r.pages} pages saved of the {row['expected']} within {row['depth']} link(s) of the start page")
        if row["failed"]:
            print(f"    server error answers: {row['failed'][0]} {'; '.join(row['failed'][1:])}")
        if r.script_strings:
            print(f"    script strings naming files: {r.script_strings}, not on disk {r.script_missing}"
                  + "".join(f"\n      {e}" for e in r.script_examples[: min(list_n, 3)]))
    sys.stdout.flush()


def parse_sites(listed):
    chosen = []
    for item in listed.split(","):
        name, _, start = item.strip().partition(":")
        if name not in SITES:
            raise SystemExit(f"offline_check: unknown site {name!r} (known: {', '.join(SITES)})")
        package, root, default_start = SITES[name]
        chosen.append((name, package, root, start or default_start))
    return chosen


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(REPO, "build", "default", "src", "cli", "pagehaul-cli"))
    ap.add_argument("--sites", default=",".join(SITES), help="comma list of SITE or SITE:/start/page.html")
    ap.add_argument("--depth", type=int, default=1, help="link levels to follow (default 1)")
    ap.add_argument("--tools", default="pagehaul", help="comma list of pagehaul, wget")
    ap.add_argument("--wget", action="store_true", help="check wget -p -k copies instead (same as --tools wget)")
    ap.add_argument("--list", type=int, default=8, help="dangling references listed per run")
    ap.add_argument("--timeout", type=float, default=3600, help="seconds a tool may take per site")
    ap.add_argument("--keep", metavar="DIR",
                    help="keep the saved copies in DIR/SITE/TOOL/save, with summary.json and the server's access.log")
    ap.add_argument("--require-pages", action="store_true",
                    help="also fail a run that saved fewer pages than lie within the depth on the site")
    ap.add_argument("--missing-exit", type=int, default=2, help="exit status when something needed is missing")
    ap.add_argument("--serve", metavar="SITE", help="only serve SITE; prints {port, url} and serves until stopped")
    args = ap.parse_args()

    if args.serve:
        sites = parse_sites(args.serve)
    else:
        sites = parse_sites(args.sites)
    tools = ["wget"] if args.wget else [t.strip() for t in args.tools.split(",") if t.strip()]
    missing = [f"{pkg} ({root})" for _, pkg, root, _ in sites if not os.path.isdir(root)]
    missing += [f"{root}{start}" for _, _, root, start in sites if os.path.isdir(root) and
                not os.path.isfile(root + start)]
    if not os.access(NGINX, os.X_OK):
        missing.append("nginx-light (/usr/sbin/nginx)")
    if not args.serve:
        for t in tools:
            if t not in ("pagehaul", "wget"):
                print(f"offline_check: unknown tool {t!r}", file=sys.stderr)
                return 2
        if "wget" in tools and not shutil.which("wget"):
            missing.append("wget")
    if missing:
        print("offline_check: missing " + "; ".join(missing) + " (scripts/setup_sites.sh installs them)",
              file=sys.stderr)
        return args.missing_exit
    # A program not built is a fault of the build, never a reason to skip.
    if not args.serve and "pagehaul" in tools and not os.access(args.cli, os.X_OK):
        print(f"offline_check: no pagehaul-cli at {args.cli} (scripts/build.sh default)", file=sys.stderr)
        return 2
    args.cli = os.path.abspath(args.cli)
    if args.keep:
        args.keep = os.path.abspath(args.keep)

    workdir = tempfile.mkdtemp(prefix="offline-check-")
    server = Nginx({name: root for name, _, root, _ in sites}, workdir)
    try:
        server.start()
        if args.serve:
            name, _, _, start = sites[0]
            print(json.dumps({"port": server.ports[name], "url": f"http://127.0.0.1:{server.ports[name]}{start}"}),
                  flush=True)
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
            try:
                server.proc.wait()
            except KeyboardInterrupt:
                pass
            return 0
        rows = []
        served = {name: ServedFiles(root) for name, _, root, _ in sites}
        for name, _, root, start in sites:
            expected = site_pages(root, start, args.depth)
            port = server.ports[name]
            url = f"http://127.0.0.1:{port}{start}"
            for tool in tools:
                run_dir = os.path.join(args.keep, name, tool) if args.keep else os.path.join(workdir, name, tool)
                if os.path.exists(run_dir):
                    shutil.rmtree(run_dir)
                os.makedirs(run_dir)
                offset = server.log_offset()
                print(f"{name}: {tool} depth {args.depth} {url} ...", file=sys.stderr, flush=True)
                code, wall, save, log_path = run_tool(tool, args.cli, url, args.depth, run_dir, args.timeout)
                time.sleep(0.2)  # the last access-log lines
                requests, errors, failed, robots = server.requests_since(offset, port)
                result = check_tree(save, max(args.list, 0), served[name])
                start_file = start_page_file(tool, save, url, log_path)
                rows.append({"site": name, "tool": tool, "depth": args.depth, "exit": code, "wall": wall,
                             "expected": expected, "short": args.require_pages and result.pages < expected,
                             "requests": requests, "errors": errors, "failed": failed, "result": result,
                             # pagehaul asks a host for its robots.txt once a session, and only
                             # when it follows links
                             "robots_wrong": tool == "pagehaul" and robots != (1 if args.depth > 0 else 0),
                             "save": save, "start_file": start_file, "url": url})
                print(f"  {wall:.1f} s, exit {code}, {result.pages} pages, {result.checked} references, "
                      f"{result.dangling} dangling, robots.txt asked {robots} times", file=sys.stderr, flush=True)
                if not args.keep:
                    shutil.rmtree(run_dir, ignore_errors=True)
        print()
        print_table(rows, args.list)
        if args.keep:
            with open(os.path.join(args.keep, "summary.json"), "w") as f:
                json.dump([{k: v for k, v in row.items() if k != "result"} | {
                    "pages": row["result"].pages, "references": row["result"].checked,
                    "dangling": row["result"].dangling, "dangling_anchors": row["result"].dangling_links,
                    "altered": row["result"].altered} for row in rows], f, indent=1, ensure_ascii=False)
        bad = any(row["result"].dangling or row["result"].altered or row["exit"] != 0 or row["start_file"] is None
                  or row["short"] or row["robots_wrong"] for row in rows)
        return 1 if bad else 0
    finally:
        server.stop()
        if args.keep and os.path.exists(server.access_log):
            # Every request with its port and status, for what the table sums up.
            shutil.copy(server.access_log, os.path.join(args.keep, "access.log"))
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
