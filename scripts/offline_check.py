#!/usr/bin/env python3
"""Saves real documentation sites served on 127.0.0.1 and checks that the saved copy
works offline: every reference that loads or opens something resolves to a file on
disk, and to the file the live site has at that address.

The sites are Debian documentation packages (scripts/setup_sites.sh installs them),
served by nginx (gzip on) on 127.0.0.1, one port per site:

  python    python3-doc       /usr/share/doc/python3/html       start /index.html
  qt        qtbase5-doc-html  /usr/share/qt5/doc                start /qtcore/qtcore-index.html
  handbook  debian-handbook   /usr/share/doc/debian-handbook/html  start /zh-CN/index.html
  apache    apache2-doc       /usr/share/doc/apache2-doc/manual start /zh-cn/index.html
  rustdoc   cargo-doc         /usr/share/doc/cargo/doc          start /syn/index.html
            (rustdoc pages: every module folder holds its own sidebar-items.js,
            index.html and all.html, of other bytes than its neighbours'; each page
            preloads its fonts)

For each site and tool the start page is saved at the chosen depth into a fresh
folder (pagehaul-cli with a throw-away data folder and HOME, once per layout of
--layouts; or wget -p -k), then every saved page and stylesheet is read and each
reference in it that a browser would load or open is resolved the way a browser
resolves it against the file:// address of the file that holds it:

  pages:  src (img, script, iframe, frame, embed, audio, video, source, track,
          <input type=image>), href of every <link> whatever its rel (stylesheets,
          icons, preloads, next, search...), srcset and imagesrcset candidates,
          data-src, poster, background, <object data>, <param> movie/src/url
          values, <a>/<area> href, <form action>, <button>/<input> formaction,
          <meta http-equiv=refresh> content's url, style="" attributes and <style>
          blocks (as CSS); HTML character references are decoded and "\\" counts
          as "/" (as in any address of a file or http page).
  CSS:    url() and @import, with CSS escapes decoded first (so "css\\2_x.css"
          in a stylesheet names the character U+0002, as a browser reads it).

Pages are the files named .htm/.html (and the like) or beginning as HTML;
stylesheets the files named .css and whatever a page or stylesheet links as one;
both wherever they lie below the save folder, so that the check holds for any
tree: pagehaul's kinds layout (--layout kinds: pages flat in
穗禾网站保存/<site>/, files in kind folders named N_name), its site layout
(--layout site: 穗禾网站保存/<host:port>/<the server's path>) and wget's.

The #fragment and ?query are dropped and the path percent-decoded. A reference is

  on disk    it names a regular file that exists;
  absolute   an http(s) address (left for the network; counted, not a fault);
  dangling   anything else that names a file: a relative or root-relative path
             to a file that is missing or is a folder, or "//host/path" (which
             from a file:// page names a file, not the site).

Against the live site (the served folder):

  live address of a saved page: the save record of its site folder (保存记录.txt:
             "网页url：ADDRESS" and the "保存到：PATH" of the page after it); else
             its path below a folder named as the host (host:port, as the site
             layout and wget save; ".html" added to a page served without it is
             taken off again); else a served page of the same name (less a "_N"
             made unique) whose bytes equal it outside its references. Where
             several are offered, the first whose served page equals the saved one
             outside references wins.
  pages altered outside references: a saved page whose text differs from the
             served page once the written value of every reference above
             (attribute values with their quotes, url() and @import values) is
             masked out in both.
  wrong file: a reference of a saved page or stylesheet that opens a saved file
             other than the file its counterpart names on the live site. The
             references of the saved page and of the served page are set side by
             side in order (the same kinds in the same order, else the page counts
             "unpaired"); the live one is resolved against the page's live address
             (and its <base>). A saved page is the right one when its live address
             names the same served file; a stylesheet when it equals the served one
             outside its url()/@import values (its own references are then checked
             the same way against its live address); any other file when its bytes
             are the served file's. A saved file for a live address that names no
             file is wrong too.

Every other saved file (scripts, pictures, fonts, archives: files no tool rewrites)
whose name matches a served file's (the saved name, without wget's ?query, without
pagehaul's leading "N_" number) or that lies at a served file's path below the host
folder must equal one such file byte for byte; one that does not is counted
"altered" (cut, or text changed inside).

Same-page anchors (#x, empty), data:, javascript:, mailto: and the like are not
counted. String literals in inline scripts that look like the relative name of a
stylesheet, script or picture are resolved too and reported beside (a heuristic:
never a fault on its own).

--layouts kinds,site runs pagehaul-cli once per layout with --layout LAYOUT. A
pagehaul-cli that does not know --layout (exit 2, "unknown option") runs kinds
without it; site is then reported unavailable (not a failure).

Prints a table per run: the pages of the site within the depth (counted on the
served folder: anchors to its own pages, level by level), pages, stylesheets and
files saved, references checked, on disk, absolute, dangling (of them anchors; by
kind, and the first few distinct ones listed, loading references first), files
compared and altered, pages compared and altered outside references, references to
saved files compared and wrong files (by kind, the first few listed), how the saved
pages' live addresses were found, requests and error answers seen by the server,
wall time.

Exit status: 0 every run clean; 1 a dangling reference, a wrong file, a page or file
altered, a tool that failed or timed out, a start page not saved, or
(--require-pages) fewer pages saved than lie within the depth; 2 usage error;
--missing-exit (default 2) when a documentation package, nginx or the tool is
missing.

  scripts/offline_check.py                          # all sites, depth 1, pagehaul
  scripts/offline_check.py --sites python,qt --depth 0 --tools pagehaul,wget
  scripts/offline_check.py --sites python,rustdoc --layouts kinds,site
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
    # rustdoc pages: every module folder has its own sidebar-items.js (and index.html, all.html) with
    # other bytes, and each page preloads its fonts
    "rustdoc": ("cargo-doc", "/usr/share/doc/cargo/doc", "/syn/index.html"),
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

    def bodies_since(self, offset, port):
        """(200 answers with a body, their body bytes, 304 answers) on port since offset."""
        bodies = sent = unchanged = 0
        if not os.path.exists(self.access_log):
            return 0, 0, 0
        with open(self.access_log, "rb") as f:
            f.seek(offset)
            for line in f.read().decode("utf-8", "replace").splitlines():
                parts = line.split(" ", 3)
                if len(parts) < 4 or parts[0] != str(port):
                    continue
                if parts[1] == "200" and parts[2].isdigit() and int(parts[2]) > 0:  # a HEAD sends none
                    bodies += 1
                    sent += int(parts[2])
                elif parts[1] == "304":
                    unchanged += 1
        return bodies, sent, unchanged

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


def blank_comments(text):
    """CSS comments as spaces of the same length and lines: offsets and line numbers hold."""
    return CSS_COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def css_reference_spans(text):
    """(offset, kind, reference, (start, end)) of every url() and @import "..." in CSS
    text, the span being that of the written value with its quotes."""
    text = blank_comments(text)
    found = []
    for m in CSS_URL.finditer(text):
        g = next(i for i in (1, 2, 3) if m.group(i) is not None)
        quote = 1 if g < 3 else 0
        is_import = re.search(r"@import\s+$", text[max(0, m.start() - 40) : m.start()], re.I) is not None
        found.append((m.start(), "@import" if is_import else "css url()", css_unescape(m.group(g)),
                      (m.start(g) - quote, m.end(g) + quote)))
    for m in CSS_IMPORT_STRING.finditer(text):
        g = 1 if m.group(1) is not None else 2
        found.append((m.start(), "@import", css_unescape(m.group(g)), (m.start(g) - 1, m.end(g) + 1)))
    found.sort()
    return found


def css_references(text, first_line=1):
    """(line, kind, reference) of every url() and @import "..." in CSS text."""
    return [(first_line + text.count("\n", 0, at), kind, ref) for at, kind, ref, _ in css_reference_spans(text)]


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


SRC_TAGS = {"img", "script", "iframe", "frame", "embed", "audio", "video", "source", "track"}
BACKGROUND_TAGS = {"body", "table", "td", "th", "tr", "tbody", "thead", "tfoot"}
PARAM_NAMES = {"movie", "src", "url", "filename", "data"}
PRELOAD_RELS = {"preload", "modulepreload", "prefetch", "prerender"}
# References a browser navigates to rather than loads: listed after the loading ones.
NAVIGATION_KINDS = {"a", "form action", "formaction", "meta refresh"}
TAG_NAME = re.compile(r"<[a-zA-Z][^\t\n\r\f />\x00]*(?:\s|/(?!>))*")
# The attribute reader of html.parser, so that both see the same attributes.
ATTRIBUTE = re.compile(r"""((?<=['"\s/])[^\s/>][^\s/=>]*)(\s*=+\s*('[^']*'|"[^"]*"|(?!['"])[^>\s]*))?(?:\s|/(?!>))*""")


def link_kind(rel):
    rels = set(rel.lower().split())
    if "stylesheet" in rels:
        return "link stylesheet"
    if "icon" in rel.lower():
        return "link icon"
    if rels & PRELOAD_RELS:
        return "link preload"
    return "link " + (" ".join(sorted(rels)) or "without rel")


def is_navigation(kind):
    return kind in NAVIGATION_KINDS or (kind.startswith("link ") and kind not in (
        "link stylesheet", "link icon", "link preload"))


def refresh_url(content):
    """The address of a <meta http-equiv=refresh> content ("5; url=next.html"), or None."""
    m = re.match(r"\s*[0-9.]+\s*(?:[;,]\s*)?(.*)", content or "", re.S)
    if not m:
        return None
    rest = m.group(1)
    u = re.match(r"url\s*=\s*", rest, re.I)
    if u:
        rest = rest[u.end() :]
    if rest[:1] in ("'", '"'):
        rest = rest[1:].split(rest[0], 1)[0]
    return rest.strip() or None


class PageScan(html.parser.HTMLParser):
    """Collects (line, kind, reference) of one page; kind "a" for anchors. Given the
    page's text, it also collects the spans of the written reference values (spans),
    which are the only bytes a saver may change in a page."""

    def __init__(self, text=None):
        super().__init__(convert_charrefs=True)
        self.refs = []
        self.spans = []
        self.script_strings = []
        self.base = None
        self.in_tag = None
        self.block_line = 0
        self.text = text
        self.line_starts = None
        if text is not None:
            self.line_starts = [0] + [m.end() for m in re.finditer("\n", text)]

    def text_offset(self):
        line, column = self.getpos()
        return self.line_starts[line - 1] + column

    def attribute_spans(self):
        """Where each attribute value of the tag just read is written (the first of a name)."""
        if self.text is None:
            return {}
        at = self.text_offset()
        raw = self.get_starttag_text() or ""
        m = TAG_NAME.match(raw)
        spans = {}
        k = m.end() if m else len(raw)
        while k < len(raw):
            m = ATTRIBUTE.match(raw, k)
            if not m or m.end() == k:
                break
            if m.group(3) is not None:
                # The value as written, its quotes with it: quoting a value is part of writing it.
                start, end = m.span(3)
                spans.setdefault(m.group(1).lower(), (at + start, at + end))
            k = m.end()
        return spans

    def add(self, kind, value, span=None):
        if value is not None:
            self.refs.append((self.getpos()[0], kind, value))
            if span is not None:
                self.spans.append(span)

    def handle_starttag(self, tag, attrs):
        a = {}
        for k, v in attrs:
            a.setdefault(k, v)
        where = self.attribute_spans()
        if tag in ("style", "script"):
            self.in_tag = tag
            self.block_line = self.getpos()[0]
        if tag == "base" and a.get("href") is not None:
            if self.base is None:
                self.base = a["href"]
            if "href" in where:
                self.spans.append(where["href"])
        if tag in SRC_TAGS or (tag == "input" and (a.get("type") or "").lower() == "image"):
            self.add(f"{tag} src", a.get("src"), where.get("src"))
        srcset = a.get("srcset") if tag in ("img", "source") else a.get("imagesrcset") if tag == "link" else None
        if srcset is not None:
            for url in srcset_candidates(srcset):
                self.add("srcset", url)
            self.spans.append(where.get("srcset" if tag != "link" else "imagesrcset"))
        if tag == "img":
            self.add("data-src", a.get("data-src"), where.get("data-src"))
        if tag == "video":
            self.add("poster", a.get("poster"), where.get("poster"))
        if tag in BACKGROUND_TAGS:
            self.add("background", a.get("background"), where.get("background"))
        if tag == "object":
            self.add("object data", a.get("data"), where.get("data"))
        if tag == "param" and (a.get("name") or "").lower() in PARAM_NAMES:
            self.add("param", a.get("value"), where.get("value"))
        if tag == "link":
            self.add(link_kind(a.get("rel") or ""), a.get("href"), where.get("href"))
        if tag in ("a", "area"):
            self.add("a", a.get("href"), where.get("href"))
        if tag == "form":
            self.add("form action", a.get("action"), where.get("action"))
        if tag in ("button", "input"):
            self.add("formaction", a.get("formaction"), where.get("formaction"))
        if tag == "meta" and (a.get("http-equiv") or "").lower() == "refresh":
            self.add("meta refresh", refresh_url(a.get("content")), where.get("content"))
        if a.get("style"):
            line = self.getpos()[0]
            for _, kind, ref in css_references(a["style"]):
                self.refs.append((line, "style attr " + kind, ref))
            if "style" in where:
                # The spans in the value as written (its character references undecoded).
                start = where["style"][0]
                raw = self.text[start : where["style"][1]]  # quotes and all: offsets stay those of the page
                self.spans += [(start + b, start + e) for _, _, _, (b, e) in css_reference_spans(raw)]
        self.spans = [sp for sp in self.spans if sp is not None]

    def handle_endtag(self, tag):
        if tag == self.in_tag:
            self.in_tag = None

    def handle_data(self, data):
        if self.in_tag == "style":
            for line, kind, ref in css_references(data, self.block_line):
                self.refs.append((line, "<style> " + kind, ref))
            if self.text is not None:
                at = self.text_offset()
                self.spans += [(at + b, at + e) for _, _, _, (b, e) in css_reference_spans(data)]
        elif self.in_tag == "script":
            at = self.text_offset() if self.text is not None else None
            for m in JS_STRING.finditer(data):
                value = js_unescape(m.group(1) if m.group(1) is not None else m.group(2))
                raw = m.group(1) if m.group(1) is not None else m.group(2)
                group = 1 if m.group(1) is not None else 2
                # pagehaul rewrites a whole plain literal that names a stylesheet
                # (a script that sets one): that span is a reference too.
                path = re.split(r"[?#]", raw, maxsplit=1)[0]
                if (at is not None and len(path) > 4 and path.lower().endswith(".css") and "\\" not in raw
                        and not any(c.isspace() for c in raw)):
                    self.spans.append((at + m.start(group), at + m.end(group)))
                if JS_FILE_NAME.match(value) or JS_FILE_NAME.match(raw.replace("\\\\", "\\")):
                    self.script_strings.append((self.block_line + data.count("\n", 0, m.start()), value))


def scan_page(text):
    """The PageScan of a page's text; raises what the parser raises."""
    scan = PageScan(text)
    scan.feed(text)
    scan.close()
    return scan


def masked(text, spans):
    """The text with each span replaced by one NUL: what is left is what no reference rewriting may change."""
    out = []
    k = 0
    for start, end in sorted(spans):
        if start < k:
            start = k
        if end < start:
            continue
        out.append(text[k:start])
        out.append("\x00")
        k = end
    out.append(text[k:])
    return "".join(out)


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
CSS_NAME = re.compile(r"\.css($|[?@_%#])", re.I)
RECORD_NAMES = ("保存记录.txt", "下载记录.txt")
MODE_FOLDERS = ("穗禾网站保存", "穗禾网站分类")
STYLESHEET_KINDS = {"link stylesheet", "@import", "<style> @import", "style attr @import"}


def looks_like_html(path):
    """A page whatever its name: a layout may keep a server's own names, which need not end in .html."""
    try:
        with open(path, "rb") as f:
            head = f.read(1024).lstrip(b"\xef\xbb\xbf \t\r\n").lower()
    except OSError:
        return False
    return head.startswith(b"<!doctype html") or head.startswith(b"<html")


class Result:
    def __init__(self):
        self.pages = self.css = self.files = self.bytes = 0
        self.checked = self.disk = self.absolute = self.dangling = self.dangling_links = 0
        self.by_kind = {}
        # Distinct (kind, reference) examples, loading references and navigations apart:
        # a missing stylesheet matters more than a link to a page not saved.
        self.examples = {"load": {}, "link": {}}
        self.compared = self.altered = 0
        self.altered_examples = []
        self.script_strings = self.script_missing = 0
        self.script_examples = []
        # Measured against the live site (check_tree with live=...).
        self.mapped = {}  # how each saved page was matched to its live address: record, path, bytes
        self.unmapped = 0
        self.unmapped_examples = []
        self.pages_compared = self.pages_altered = 0
        self.pages_altered_examples = []
        self.unpaired = 0  # pages or stylesheets whose references could not be set beside the live ones
        self.unpaired_examples = []
        self.wrong_checked = self.wrong = 0
        self.wrong_by_kind = {}
        self.wrong_examples = []


class ServedFiles:
    """The files of the served folder by name, to tell whether a saved file that no
    one rewrites (script, picture, font, archive...) holds the served bytes whole."""

    def __init__(self, root):
        self.root = root
        self.by_name = {}
        for folder, _, names in os.walk(root, followlinks=True):
            for n in names:
                self.by_name.setdefault(n, []).append(os.path.join(folder, n))

    def candidates(self, saved_name):
        # wget keeps a ?query in the name; pagehaul puts a "N_" number in front, and
        # makes a second page of one name unique with "_N" before the extension.
        names = [saved_name, saved_name.split("?", 1)[0], re.sub(r"^\d+_", "", saved_name),
                 re.sub(r"_\d+(\.[^./]+)$", r"\1", saved_name)]
        found = []
        for n in dict.fromkeys(names):
            found += self.by_name.get(n, [])
        return found


class Live:
    """The live site a copy was saved from: its address and the folder the server
    serves, to tell which file a live address names."""

    def __init__(self, root, base_url, served=None):
        self.root = os.path.abspath(root)
        self.base_url = base_url.rstrip("/")
        self.netloc = urllib.parse.urlsplit(base_url).netloc
        self.served = served or ServedFiles(root)
        self._texts = {}

    def served_file(self, url):
        """The served file an http address of the site names (nginx: a folder stands for
        its index.html; the query is no part of a file), None for a missing one or another host."""
        parts = urllib.parse.urlsplit(url)
        if parts.scheme not in ("http", "https") or parts.netloc != self.netloc:
            return None
        path = posixpath.normpath("/" + urllib.parse.unquote(parts.path or "/"))
        target = os.path.join(self.root, path.lstrip("/"))
        if os.path.isdir(target):
            target = os.path.join(target, "index.html")
        return os.path.realpath(target) if os.path.isfile(target) else None

    def on_site(self, url):
        parts = urllib.parse.urlsplit(url)
        return parts.scheme in ("http", "https") and parts.netloc == self.netloc

    def url_of(self, served_path):
        rel = os.path.relpath(served_path, self.root)
        return self.base_url + "/" + urllib.parse.quote(rel.replace(os.sep, "/"))

    def text(self, path):
        if path not in self._texts:
            self._texts[path] = read_text(path)
        return self._texts[path]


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


def below_site_folder(path, netloc):
    """The path below a folder named as the live host (host:port), as a layout that keeps the server's
    paths (and wget) saves it; None when no folder of the path is so named."""
    parts = path.split(os.sep)
    for i in range(len(parts) - 2, -1, -1):
        if parts[i] == netloc:
            return "/".join(parts[i + 1 :])
    return None


def check_whole(path, served, r, root, keep_examples, live=None):
    candidates = served.candidates(os.path.basename(path))
    if live is not None:
        rest = below_site_folder(path, live.netloc)
        if rest is not None:
            at_path = live.served_file(live.base_url + "/" + urllib.parse.quote(rest))
            if at_path:
                candidates = [at_path] + candidates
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


def record_addresses(root):
    """Saved page path -> the live addresses the save records (保存记录.txt) give it, in the order
    written: each record begins "网页url：ADDRESS", and its first "保存到：PATH" is the page's file.
    A recorded path is found again below root by its part from the mode folder on."""
    found = {}
    for folder, _, names in os.walk(root):
        if RECORD_NAMES[0] not in names:
            continue
        with open(os.path.join(folder, RECORD_NAMES[0]), "rb") as f:
            lines = f.read().decode("utf-8", "surrogateescape").splitlines()
        address = None
        for line in lines:
            line = line.strip("\r")
            if line.startswith("网页url："):
                address = line[len("网页url：") :].strip()
            elif line.startswith("保存到：") and address:
                recorded = line[len("保存到：") :].strip()
                address_of_page, address = address, None
                local = None
                for mode in MODE_FOLDERS:
                    at = recorded.find("/" + mode + "/")
                    if at >= 0:
                        for base in [root] + [os.path.join(root, d) for d in os.listdir(root)]:
                            candidate = os.path.join(base, recorded[at + 1 :])
                            if os.path.isfile(candidate):
                                local = candidate
                                break
                    if local:
                        break
                if local is None and os.path.isfile(recorded):
                    local = recorded
                if local is not None:
                    found.setdefault(os.path.realpath(local), []).append(address_of_page)
    return found


class PageMap:
    """Each saved page's live address. Tried in this order, the first whose served page equals the saved
    one outside its references winning (else the first one found):
      record  the save record of the site folder (pagehaul's 保存记录.txt);
      path    the path below a folder named as the live host (the site layout, wget);
      bytes   a served page of the same name (less pagehaul's "_N") equal outside its references."""

    def __init__(self, root, live):
        self.live = live
        self.records = record_addresses(root)
        self.urls = {}  # realpath of a saved page -> live address
        self.how = {}

    def candidates(self, page):
        found = []
        for url in reversed(self.records.get(os.path.realpath(page), [])):  # the last record is the newest
            found.append(("record", url))
        rest = below_site_folder(page, self.live.netloc)
        if rest is not None:
            url = self.live.base_url + "/" + urllib.parse.quote(rest)
            found.append(("path", url))
            if rest.endswith(".html") and not self.live.served_file(url):
                found.append(("path", url[: -len(".html")]))  # ".html" added to a page served without it
        return found

    def map(self, page, saved_masked):
        """(how, live address, served file) of a saved page, or None."""
        fallback = None
        for how, url in self.candidates(page):
            served = self.live.served_file(url)
            if not served:
                continue
            if fallback is None:
                fallback = (how, url, served)
            if live_masked(self.live, served) == saved_masked:
                return self.keep(page, (how, url, served))
        name = os.path.basename(page)
        for served in self.live.served.candidates(name):
            if PAGE_NAME.search(served) and live_masked(self.live, served) == saved_masked:
                return self.keep(page, ("bytes", self.live.url_of(served), served))
        return self.keep(page, fallback) if fallback else None

    def keep(self, page, found):
        self.urls[os.path.realpath(page)] = found[1]
        self.how[os.path.realpath(page)] = found[0]
        return found


def live_scan(live, served):
    key = ("scan", served)
    if key not in live._texts:
        try:
            live._texts[key] = scan_page(live.text(served))
        except Exception:
            live._texts[key] = None
    return live._texts[key]


def live_masked(live, served):
    key = ("masked", served)
    if key not in live._texts:
        scan = live_scan(live, served)
        live._texts[key] = None if scan is None else masked(live.text(served), scan.spans)
    return live._texts[key]


def css_masked(text):
    return masked(text, [span for _, _, _, span in css_reference_spans(text)])


def first_difference(a, b):
    """Where two masked texts part: line and a few characters of each."""
    k = 0
    n = min(len(a), len(b))
    while k < n and a[k] == b[k]:
        k += 1
    line = a.count("\n", 0, k) + 1
    return f"line {line}: saved {visible(a[k:k + 40])!r}, served {visible(b[k:k + 40])!r}"


def live_address(ref, base_url):
    """The live address a reference names from a live file at base_url (as resolve() reads it), or None."""
    ref = ref.strip(C0_SPACE).replace("\t", "").replace("\n", "").replace("\r", "").replace("\\", "/")
    if not ref or ref.startswith("#"):
        return None
    m = SCHEME.match(ref)
    if m and m.group(1).lower() not in ("http", "https"):
        return None
    return urllib.parse.urljoin(base_url, ref).split("#", 1)[0]


class WrongFiles:
    """Counts the references of a saved file that open a saved file holding other bytes than the
    address the same reference names on the live site (two files of one name from two folders
    saved as one, a stylesheet's picture taken from another stylesheet's folder...)."""

    def __init__(self, root, live, pages, r, keep_examples):
        self.root, self.live, self.r, self.keep = root, live, r, keep_examples
        self.pages = pages  # PageMap
        self.sheet_urls = {}  # saved stylesheet -> the live address its references are read against

    def compare(self, saved, url, kind):
        """True when the saved file holds what url names, False when not, None when it cannot be told."""
        if not self.live.on_site(url):
            return None
        served = self.live.served_file(url)
        if served is None:
            return False  # nothing there on the live site, yet the copy opens a file
        real = os.path.realpath(saved)
        if real in self.pages.urls:
            return self.live.served_file(self.pages.urls[real]) == served
        if kind in STYLESHEET_KINDS or CSS_NAME.search(os.path.basename(saved)):
            same = css_masked(read_text(saved)) == css_masked(self.live.text(served))
            if same:
                self.sheet_urls.setdefault(real, url)
            return same
        if PAGE_NAME.search(saved) or looks_like_html(saved):
            theirs = live_masked(self.live, served)
            try:
                mine = masked(read_text(saved), scan_page(read_text(saved)).spans)
            except Exception:
                return False
            return mine == theirs
        return same_bytes(saved, served)

    def check(self, holder, saved_refs, live_refs, live_url, saved_base=None, live_base=None):
        r = self.r
        if [k for _, k, _ in saved_refs] != [k for _, k, _ in live_refs]:
            r.unpaired += 1
            if len(r.unpaired_examples) < self.keep:
                r.unpaired_examples.append(f"{os.path.relpath(holder, self.root)}: {len(saved_refs)} references, "
                                           f"{len(live_refs)} in {live_url}")
            return
        for (line, kind, ref), (_, _, live_ref) in zip(saved_refs, live_refs):
            state, detail = resolve(ref, holder, saved_base)
            if state != "disk":
                continue
            url = live_address(live_ref, live_base or live_url)
            if url is None:
                continue
            same = self.compare(detail, url, kind)
            if same is None:
                continue
            r.wrong_checked += 1
            if same:
                continue
            r.wrong += 1
            r.wrong_by_kind[kind] = r.wrong_by_kind.get(kind, 0) + 1
            if len(r.wrong_examples) < self.keep:
                served = self.live.served_file(url)
                r.wrong_examples.append(
                    f"{os.path.relpath(holder, self.root)}:{line} [{kind}] {ref!r} opens "
                    f"{os.path.relpath(detail, self.root)} ({os.path.getsize(detail)} bytes), live it names "
                    f"{urllib.parse.urlsplit(url).path} ("
                    + (f"{os.path.getsize(served)} bytes)" if served else "no file)"))


def check_tree(root, keep_examples, served=None, live=None):
    """Reads every saved page and stylesheet below root. With live (a Live), also maps each saved page to
    its live address and counts pages altered outside their references and references that open the wrong
    file."""
    r = Result()
    if live is not None and served is None:
        served = live.served
    pages, sheets, others = [], [], []
    for folder, dirs, names in os.walk(root):
        # pagehaul's own bookkeeping (.pagehaul-names, .pagehaul-update, .pagehaul-bodies/)
        # is not part of the copy a reader sees.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".pagehaul-"))
        for n in sorted(names):
            if n.startswith(".pagehaul-"):
                continue
            p = os.path.join(folder, n)
            if not os.path.isfile(p) or os.path.islink(p):
                continue
            r.files += 1
            r.bytes += os.path.getsize(p)
            if PAGE_NAME.search(n):
                pages.append(p)
            elif CSS_NAME.search(n):
                sheets.append(p)
            elif n in RECORD_NAMES or n.endswith(".txt"):
                continue
            elif looks_like_html(p):
                pages.append(p)
            else:
                others.append(p)
    found_sheets = set(map(os.path.realpath, sheets))

    def count(holder, line, kind, ref, base=None):
        state, detail = resolve(ref, holder, base)
        if state is None:
            return
        r.checked += 1
        if state == "disk":
            r.disk += 1
            if kind in STYLESHEET_KINDS and os.path.realpath(detail) not in found_sheets and \
                    not PAGE_NAME.search(detail):
                # A stylesheet whatever its name: read as one too.
                found_sheets.add(os.path.realpath(detail))
                sheets.append(detail)
        elif state == "absolute":
            r.absolute += 1
        else:
            r.dangling += 1
            if kind == "a":
                r.dangling_links += 1
            r.by_kind[kind] = r.by_kind.get(kind, 0) + 1
            group = r.examples["link" if is_navigation(kind) else "load"]
            if len(group) < keep_examples and (kind, ref) not in group:
                shown = detail.replace(os.path.abspath(root) + "/", "")
                group[(kind, ref)] = f"{os.path.relpath(holder, root)}:{line} [{kind}] {ref!r} -> {shown}"

    scanned = []
    for p in pages:
        text = read_text(p)
        try:
            scan = scan_page(text)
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
        scanned.append((p, text, scan, base))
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
    k = 0
    while k < len(sheets):  # grows while stylesheets name more
        p = sheets[k]
        k += 1
        for line, kind, ref in css_references(read_text(p)):
            count(p, line, kind, ref)
    r.pages, r.css = len(pages), len(sheets)
    if served is not None:
        for p in others:
            if os.path.realpath(p) not in found_sheets:  # a stylesheet is rewritten, whatever its name
                check_whole(p, served, r, root, keep_examples, live)
    if live is not None:
        check_against_live(root, live, scanned, sheets, r, keep_examples)
    return r


def check_against_live(root, live, scanned, sheets, r, keep_examples):
    page_map = PageMap(root, live)
    found = {}
    for p, text, scan, base in scanned:
        mine = masked(text, scan.spans)
        hit = page_map.map(p, mine)
        if hit is None:
            r.unmapped += 1
            if len(r.unmapped_examples) < keep_examples:
                r.unmapped_examples.append(os.path.relpath(p, root))
            continue
        how, url, served = hit
        found[p] = (url, served)
        r.mapped[how] = r.mapped.get(how, 0) + 1
        r.pages_compared += 1
        theirs = live_masked(live, served)
        if theirs != mine:
            r.pages_altered += 1
            if len(r.pages_altered_examples) < keep_examples:
                where = first_difference(mine, theirs) if theirs is not None else "the served page is unreadable"
                r.pages_altered_examples.append(f"{os.path.relpath(p, root)} (from {urllib.parse.urlsplit(url).path}):"
                                                f" {where}")
    wrong = WrongFiles(root, live, page_map, r, keep_examples)
    for p, text, scan, base in scanned:
        if p not in found:
            continue
        url, served = found[p]
        theirs = live_scan(live, served)
        if theirs is None:
            continue
        live_base = urllib.parse.urljoin(url, theirs.base) if theirs.base is not None else None
        wrong.check(p, scan.refs, theirs.refs, url, base, live_base)
    # The stylesheets whose live address a page's reference told, read against it.
    done = set()
    while True:
        pending = [(p, u) for p, u in wrong.sheet_urls.items() if p not in done]
        if not pending:
            break
        for p, url in pending:
            done.add(p)
            served = live.served_file(url)
            if served is None:
                continue
            wrong.check(p, css_references(read_text(p)), css_references(live.text(served)), url)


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


def tool_env(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), TMPDIR=home)
    # Nothing reaches anything but 127.0.0.1, whatever the environment says.
    for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(k, None)
    env["no_proxy"] = "*"
    return env


def knows_layout_option(cli):
    """Whether pagehaul-cli takes --layout: one that does not know it says "unknown option" and exits 2
    before anything else (asked with --version, in a home of its own, so that nothing is touched)."""
    with tempfile.TemporaryDirectory(prefix="offline-check-probe-") as home:
        env = tool_env(home)
        done = subprocess.run([cli, "--data-dir", os.path.join(home, "data"), "--layout", "kinds", "--version"],
                              env=env, cwd=home, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    said = (done.stdout + done.stderr).decode("utf-8", "replace")
    return not (done.returncode == 2 and re.search(r"unknown option '?--layout", said))


def run_tool(tool, cli, url, depth, workdir, timeout, layout=None, again=False):
    """Saves url with the tool into workdir/save (pagehaul with --layout LAYOUT when one is given);
    (exit code or "timeout", wall s, save folder). again: the same pagehaul run once more over
    the copy the first one left (an update: --yes answers the re-download question)."""
    # The tool runs in its own home: a relative path would name another folder there.
    workdir = os.path.abspath(workdir)
    save = os.path.join(workdir, "save")
    home = os.path.join(workdir, "home")
    if not again:
        os.makedirs(save)
        os.makedirs(home)
    env = tool_env(home)
    if tool == "pagehaul":
        data = os.path.join(home, "data", "suihe")
        if not again:
            subprocess.run([cli, "--data-dir", data, "--set", f"save-root={save}"], env=env, check=True,
                           stdout=subprocess.DEVNULL)
        command = [cli, "--data-dir", data, "--yes", "--depth", str(depth), *(["--layout", layout] if layout else []),
                   url]
    else:
        recursive = ["-r", "-l", str(depth), "-np"] if depth > 0 else []
        command = ["wget", "-nv", "-p", "-k", "-e", "robots=off", *recursive, "-P", save, url]
    log_path = os.path.join(workdir, f"{tool}{'-again' if again else ''}.log")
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
    for folder, dirs, names in os.walk(save):
        dirs[:] = [d for d in dirs if not d.startswith(".pagehaul-")]
        if name in names:
            found.append(os.path.join(folder, name))
    return min(found, key=len) if found else None


# ---------------------------------------------------------------------------------


def kinds_text(by_kind):
    return ", ".join(f"{k} {v}" for k, v in sorted(by_kind.items(), key=lambda kv: (-kv[1], kv[0])))


def print_table(rows, list_n):
    print("| site | tool | layout | depth | exit | wall s | site pages | pages | css | files | MB | refs | on disk "
          "| absolute | dangling | of them anchors | files compared | altered | pages compared | pages altered "
          "| refs to saved files compared | wrong file | requests | 4xx/5xx |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:"
          "|---:|---:|")
    for row in rows:
        r = row["result"]
        if r is None:
            print(f"| {row['site']} | {row['tool']} | {row['layout']} | {row['depth']} | unavailable |" + " |" * 19)
            continue
        print(f"| {row['site']} | {row['tool']} | {row['layout']} | {row['depth']} | {row['exit']} | {row['wall']:.1f} | "
              f"{row['expected']} | {r.pages} | "
              f"{r.css} | {r.files} | {r.bytes / 1e6:.1f} | {r.checked} | {r.disk} | {r.absolute} | {r.dangling} | "
              f"{r.dangling_links} | {r.compared} | {r.altered} | {r.pages_compared} | {r.pages_altered} | "
              f"{r.wrong_checked} | {r.wrong} | {row['requests']} | {row['errors']} |")
    print()
    for row in rows:
        r = row["result"]
        head = f"{row['site']} / {row['tool']} / {row['layout']}"
        if r is None:
            print(f"{head}: unavailable: {row['note']}")
            continue
        if r.dangling:
            print(f"{head}: {r.dangling} dangling ({kinds_text(r.by_kind)})")
            for e in list(r.examples["load"].values())[:list_n]:
                print(f"    {e}")
            for e in list(r.examples["link"].values())[: max(2, list_n // 3)]:
                print(f"    {e}")
        else:
            print(f"{head}: no dangling reference")
        if r.wrong:
            print(f"    {r.wrong} of {r.wrong_checked} references to saved files open a file that is not what they "
                  f"name live ({kinds_text(r.wrong_by_kind)}):")
            for e in r.wrong_examples[:list_n]:
                print(f"      {e}")
        if r.pages_altered:
            print(f"    {r.pages_altered} of {r.pages_compared} pages altered outside their references:")
            for e in r.pages_altered_examples[:list_n]:
                print(f"      {e}")
        mapped = ", ".join(f"{how} {n}" for how, n in sorted(r.mapped.items()))
        if r.pages:
            print(f"    live addresses of the saved pages by {mapped or 'nothing'}"
                  + (f"; {r.unmapped} not found: {', '.join(r.unmapped_examples[:3])}" if r.unmapped else ""))
        if r.unpaired:
            print(f"    {r.unpaired} saved files whose references do not stand beside the live ones: "
                  + "; ".join(r.unpaired_examples[:3]))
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
        if row.get("note"):
            print(f"    {row['note']}")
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
    ap.add_argument("--layouts", default="kinds",
                    help="comma list of pagehaul's save layouts to run, kinds and site (default kinds)")
    ap.add_argument("--list", type=int, default=8, help="dangling references listed per run")
    ap.add_argument("--timeout", type=float, default=3600, help="seconds a tool may take per site")
    ap.add_argument("--keep", metavar="DIR",
                    help="keep the saved copies in DIR/SITE/TOOL/save (DIR/SITE/pagehaul-site/save for the site "
                         "layout), with summary.json and the server's access.log")
    ap.add_argument("--update-run", action="store_true",
                    help="run pagehaul a second time over its copy (nothing changed on the server): every file "
                         "must come back 304, no body sent, and the copy must still pass")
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
        layouts = [x.strip() for x in args.layouts.split(",") if x.strip()]
        for x in layouts:
            if x not in ("kinds", "site"):
                print(f"offline_check: unknown layout {x!r} (kinds, site)", file=sys.stderr)
                return 2
        if not layouts:
            print("offline_check: --layouts names no layout", file=sys.stderr)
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
        layout_option = "pagehaul" in tools and knows_layout_option(args.cli)
        if "pagehaul" in tools and not layout_option:
            print("offline_check: this pagehaul-cli has no --layout: kinds runs without it, site is unavailable",
                  file=sys.stderr)
        for name, _, root, start in sites:
            expected = site_pages(root, start, args.depth)
            port = server.ports[name]
            url = f"http://127.0.0.1:{port}{start}"
            live = Live(root, f"http://127.0.0.1:{port}", served[name])
            runs = [(tool, layout) for tool in tools for layout in (layouts if tool == "pagehaul" else ["-"])]
            for tool, layout in runs:
                if tool == "pagehaul" and layout == "site" and not layout_option:
                    rows.append({"site": name, "tool": tool, "layout": layout, "depth": args.depth, "result": None,
                                 "note": "pagehaul-cli does not know --layout"})
                    continue
                option = layout if tool == "pagehaul" and layout_option else None
                run_dir = os.path.join(args.keep or workdir, name, f"{tool}-site" if layout == "site" else tool)
                if os.path.exists(run_dir):
                    shutil.rmtree(run_dir)
                os.makedirs(run_dir)
                offset = server.log_offset()
                print(f"{name}: {tool} {'' if layout == '-' else layout + ' '}depth {args.depth} {url} ...",
                      file=sys.stderr, flush=True)
                code, wall, save, log_path = run_tool(tool, args.cli, url, args.depth, run_dir, args.timeout, option)
                time.sleep(0.2)  # the last access-log lines
                requests, errors, failed, robots = server.requests_since(offset, port)
                result = check_tree(save, max(args.list, 0), served[name], live)
                start_file = start_page_file(tool, save, url, log_path)
                rows.append({"site": name, "tool": tool, "layout": layout, "depth": args.depth, "exit": code,
                             "wall": wall, "expected": expected, "short": args.require_pages and result.pages < expected,
                             "requests": requests, "errors": errors, "failed": failed, "result": result,
                             # pagehaul asks a host for its robots.txt once a session, and only
                             # when it follows links
                             "robots_wrong": tool == "pagehaul" and robots != (1 if args.depth > 0 else 0),
                             "save": save, "start_file": start_file, "url": url,
                             "note": "" if option or tool != "pagehaul" else "run without --layout (not known)"})
                print(f"  {wall:.1f} s, exit {code}, {result.pages} pages, {result.checked} references, "
                      f"{result.dangling} dangling, {result.wrong} wrong files, {result.pages_altered} pages altered, "
                      f"robots.txt asked {robots} times", file=sys.stderr, flush=True)
                if args.update_run and tool == "pagehaul":
                    # The same run again, nothing changed on the server: every file is
                    # asked conditionally and comes back 304, the copy still passes.
                    offset = server.log_offset()
                    code2, wall2, _, _ = run_tool(tool, args.cli, url, args.depth, run_dir, args.timeout, option,
                                                  again=True)
                    time.sleep(0.2)
                    bodies, sent, unchanged = server.bodies_since(offset, port)
                    again = check_tree(save, max(args.list, 0), served[name], live)
                    rows[-1]["update"] = {"exit": code2, "wall": wall2, "bodies": bodies, "bytes": sent,
                                          "unchanged": unchanged, "dangling": again.dangling, "wrong": again.wrong,
                                          "pages_altered": again.pages_altered, "pages": again.pages}
                    print(f"  update run: {wall2:.1f} s, exit {code2}, {unchanged} answered 304, {bodies} bodies "
                          f"({sent} bytes), {again.pages} pages, {again.dangling} dangling, {again.wrong} wrong "
                          f"files, {again.pages_altered} pages altered", file=sys.stderr, flush=True)
                if not args.keep:
                    shutil.rmtree(run_dir, ignore_errors=True)
        print()
        print_table(rows, args.list)
        if args.keep:
            with open(os.path.join(args.keep, "summary.json"), "w") as f:
                json.dump([{k: v for k, v in row.items() if k != "result"} | ({} if row["result"] is None else {
                    "pages": row["result"].pages, "references": row["result"].checked,
                    "dangling": row["result"].dangling, "dangling_anchors": row["result"].dangling_links,
                    "dangling_by_kind": row["result"].by_kind, "altered": row["result"].altered,
                    "pages_altered": row["result"].pages_altered, "wrong_files": row["result"].wrong,
                    "wrong_files_by_kind": row["result"].wrong_by_kind}) for row in rows],
                          f, indent=1, ensure_ascii=False)
        # A layout this pagehaul-cli does not have yet is reported, never a failure.
        bad = any(row["result"] is not None and (
            row["result"].dangling or row["result"].altered or row["result"].wrong or row["result"].pages_altered
            or row["exit"] != 0 or row["start_file"] is None or row["short"] or row["robots_wrong"]) for row in rows)
        # An update run of an unchanged site transfers no body and leaves a copy that still passes.
        bad = bad or any(row.get("update") and (
            row["update"]["bodies"] or row["update"]["exit"] != 0 or row["update"]["dangling"]
            or row["update"]["wrong"] or row["update"]["pages_altered"]) for row in rows)
        return 1 if bad else 0
    finally:
        server.stop()
        if args.keep and os.path.exists(server.access_log):
            # Every request with its port and status, for what the table sums up.
            shutil.copy(server.access_log, os.path.join(args.keep, "access.log"))
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
