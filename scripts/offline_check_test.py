#!/usr/bin/env python3
"""Tests of the reference reading of scripts/offline_check.py on small saved trees:
a checker that calls a broken copy clean (or a clean one broken) misleads every
number it prints. Needs nothing installed.

  python3 scripts/offline_check_test.py
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import offline_check  # noqa: E402


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class SavedTreeTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def dangling(self, result):
        """The dangling references as (kind, reference) pairs."""
        return sorted(result.examples["load"]) + sorted(result.examples["link"])

    def test_a_backslash_is_a_separator_in_attributes_and_an_escape_in_css(self):
        write(self.root, "page.html",
              '<link rel="stylesheet" href="css\\2_a.css"><img src="picture\\1_b.png">'
              '<p style="background: url(picture\\1_b.png)">x</p>')
        write(self.root, "css/2_a.css", "body { background: url(picture\\1_b.png) }\n"
                                       "p { background: url(../picture/1_b.png) }\n")
        write(self.root, "picture/1_b.png", "png")
        r = offline_check.check_tree(self.root, 10)
        self.assertEqual((r.pages, r.css, r.checked, r.disk), (1, 1, 5, 3))
        self.assertEqual(self.dangling(r), [("css url()", "picture\x01_b.png"),
                                            ("style attr css url()", "picture\x01_b.png")])

    def test_stylesheet_references_resolve_against_the_stylesheet(self):
        write(self.root, "index.html", '<link rel=stylesheet href="style/s.css">')
        write(self.root, "style/s.css",
              '@import "more.css";\n@import url(missing.css);\n'
              ".a { background: url('../images/x.png') }\n"
              ".b { background: url(images/x.png) }\n/* url(commented.png) */\n")
        write(self.root, "style/more.css", "")
        write(self.root, "images/x.png", "png")
        r = offline_check.check_tree(self.root, 10)
        self.assertEqual((r.checked, r.disk, r.dangling), (5, 3, 2))
        self.assertEqual(self.dangling(r), [("@import", "missing.css"), ("css url()", "images/x.png")])
        self.assertEqual(r.by_kind, {"@import": 1, "css url()": 1})

    def test_what_counts_what_is_left_online_and_what_dangles(self):
        write(self.root, "网页.htm", "")
        write(self.root, "a.html", "")
        write(self.root, "sub/index.html", "")
        write(self.root, "x.png", "")
        write(self.root, "site/page.html", """<html><head>
<link rel="icon" href="../x.png"><link rel="next" href="next-page.html">
<style>div { background: url("../missing-in-style.png") }</style></head><body>
<a href="#top">t</a><a href="">e</a><a href="mailto:a@b">m</a><a href="javascript:void(0)">j</a>
<img src="data:image/png;base64,AAAA">
<a href="http://127.0.0.1:8080/elsewhere.html">abs</a><img src="https://example.org/p.png">
<a href="../a.html?x=1#frag">ok</a><a href="../%E7%BD%91%E9%A1%B5.htm">ok</a><a href="?q">self</a>
<a href="../sub/">folder</a><img src="//127.0.0.1/x.png"><a href="/definitely-not-here.html">root</a>
<img src="../x.png" srcset="../x.png 1x, ../x2.png 2x"><a class="reference internal" href=../a.html#b>ok</a>
<a href="../a.html&amp;b">entity</a>
</body></html>""")
        r = offline_check.check_tree(self.root, 20)
        self.assertEqual(r.pages, 4)
        self.assertEqual(r.absolute, 2)
        self.assertEqual(self.dangling(r), [
            ("<style> css url()", "../missing-in-style.png"),
            ("img src", "//127.0.0.1/x.png"),
            ("srcset", "../x2.png"),
            ("a", "../a.html&b"),
            ("a", "../sub/"),
            ("a", "/definitely-not-here.html"),
            ("link next", "next-page.html"),  # every <link href> leads somewhere, whatever its rel
        ])
        self.assertEqual(r.dangling_links, 3)
        # icon, a.html?x=1, 网页.htm, ?q, img, first srcset candidate, a.html#b
        self.assertEqual(r.disk, 7)
        self.assertEqual(r.checked, r.disk + r.absolute + r.dangling)

    def test_script_strings_are_reported_beside_never_as_dangling(self):
        write(self.root, "p.html", '<link rel="stylesheet" href="style/simple.css"><script>'
                                   'document.getElementsByTagName("link").item(0).setAttribute("href", '
                                   '"css\\2_offline.css"); if (x == "style/simple.css") {}</script>')
        write(self.root, "style/simple.css", "")
        r = offline_check.check_tree(self.root, 10)
        self.assertEqual((r.dangling, r.script_strings, r.script_missing), (0, 2, 1))

    def test_saved_files_no_one_rewrites_must_hold_the_served_bytes_whole(self):
        served = os.path.join(self.root, "served")
        saved = os.path.join(self.root, "saved")
        write(served, "_static/lib.js", "x" * 5000)
        write(served, "_static/tail.js", "code();\n//# sourceMappingURL=tail.js.map\n")
        write(served, "images/pic.png", "png bytes")
        write(served, "other/pic.png", "another picture")
        write(served, "s.css", "a{}")
        write(saved, "css/1_lib.js", "x" * 4096)                                           # cut
        write(saved, "css/2_tail.js", "code();\n//# sourceMappingURL=tail.js    \n")        # altered
        write(saved, "picture/3_pic.png", "another picture")                              # equal to one
        write(saved, "127.0.0.1/_static/lib.js?v=2", "x" * 5000)                         # wget's name
        write(saved, "picture/unknown.gif", "never served")                               # no such name
        write(saved, "s.css", "a{ changed }")                                             # rewritten kind
        write(saved, "text/page.txt", "text")
        r = offline_check.check_tree(saved, 10, offline_check.ServedFiles(served))
        self.assertEqual((r.compared, r.altered), (4, 2))
        self.assertEqual(sorted(e.split(":")[0] for e in r.altered_examples), ["css/1_lib.js", "css/2_tail.js"])

    def test_every_reference_a_browser_loads_or_opens_is_counted(self):
        write(self.root, "there.html", "")
        write(self.root, "page.html", """<html><head>
<meta http-equiv="Refresh" content="5; URL='moved.html'"><meta http-equiv="refresh" content="30">
<link rel="preload" as="font" href="font.woff2"><link rel="search" href="there.html">
</head><body>
<form action="search.html"><button formaction="other.html">go</button>
<input type="image" src="button.png"><input type="text" src="not-loaded.png"></form>
<form action=""></form>
<iframe src="frame.html"></iframe><embed src="there.html"><video src="v.mp4"><track src="t.vtt"></video>
</body></html>""")
        r = offline_check.check_tree(self.root, 20)
        self.assertEqual(r.by_kind, {"meta refresh": 1, "link preload": 1, "form action": 1, "formaction": 1,
                                     "input src": 1, "iframe src": 1, "video src": 1, "track src": 1})
        self.assertEqual(r.disk, 2)  # the search link and the embed
        self.assertEqual(sorted(ref for _, ref in r.examples["link"]), ["moved.html", "other.html", "search.html"])

    def test_a_stylesheet_is_read_whatever_its_name(self):
        # A layout that keeps the server's names may keep a query in one, or none of ".css".
        write(self.root, "page.html", '<link rel="stylesheet" href="theme.css_v=2"><style>@import "print";</style>')
        write(self.root, "theme.css_v=2", "a { background: url(gone.png) }")
        write(self.root, "print", "@import url(more);")
        r = offline_check.check_tree(self.root, 10)
        self.assertEqual((r.css, r.by_kind), (2, {"css url()": 1, "@import": 1}))


class AgainstTheLiveSiteTest(unittest.TestCase):
    """A saved copy set beside the served folder it came from."""

    BASE = "http://127.0.0.1:8"

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.served = os.path.join(self._dir.name, "served")
        self.saved = os.path.join(self._dir.name, "saved")

    def tearDown(self):
        self._dir.cleanup()

    def check(self):
        return offline_check.check_tree(self.saved, 10, live=offline_check.Live(self.served, self.BASE))

    def test_a_file_saved_for_two_addresses_of_one_name_is_the_wrong_file_for_one(self):
        # x/ and y/ each have their own logo.png; the copy gave both pages x's.
        write(self.served, "x/page.html", '<link rel=stylesheet href="s.css"><img src="logo.png">'
                                          '<a href="../y/page.html#top">y</a> X')
        write(self.served, "x/s.css", "body { background: url(bg.png) }")
        write(self.served, "x/bg.png", "x background")
        write(self.served, "x/logo.png", "x logo")
        write(self.served, "y/page.html", '<img src="logo.png"><a href="../x/page.html">x</a> Y')
        write(self.served, "y/logo.png", "y logo")
        site = os.path.join(self.saved, "穗禾网站保存", "site")
        write(site, "page.html", '<link rel=stylesheet href="css/1_s.css"><img src="picture/1_logo.png">'
                                 '<a href="page_1.html#top">y</a> X')
        write(site, "page_1.html", '<img src="picture/1_logo.png"><a href="page.html">x</a> Y')
        write(site, "css/1_s.css", "body { background: url(2_bg.png) }")
        write(site, "css/2_bg.png", "y background")  # the stylesheet's picture is another one
        write(site, "picture/1_logo.png", "x logo")
        # The record names the pages by the path they were saved to, wherever the tree was then.
        write(site, "保存记录.txt", "网页url：http://127.0.0.1:8/x/page.html\r\n时间：2026\r\n"
                                "保存到：/old/root/穗禾网站保存/site/page.html\r\n"
                                "保存到：/old/root/穗禾网站保存/site/picture/1_logo.png\r\n"
                                "网页url：http://127.0.0.1:8/y/page.html\r\n"
                                "保存到：/old/root/穗禾网站保存/site/page_1.html\r\n")
        r = self.check()
        self.assertEqual(r.mapped, {"record": 2})
        self.assertEqual(r.dangling, 0)
        self.assertEqual(r.wrong_by_kind, {"img src": 1, "css url()": 1})
        self.assertEqual(r.wrong_checked, 6)  # stylesheet, two pictures, two anchors, the stylesheet's picture
        self.assertEqual(sorted(e.split(":")[0] for e in r.wrong_examples),
                         ["穗禾网站保存/site/css/1_s.css", "穗禾网站保存/site/page_1.html"])
        self.assertEqual(r.pages_altered, 0)

    def test_saved_pages_are_found_live_by_record_path_or_bytes(self):
        write(self.served, "x/page.html", '<img src="logo.png"> x page')
        write(self.served, "x/logo.png", "x logo")
        write(self.served, "docs/guide", "<!DOCTYPE html><p>served as a page, named without .html")
        write(self.served, "z/other.html", '<a href="../x/page.html">x</a> other')
        # The server's own paths below a folder named as its host, ".html" added to a page without it;
        # a page saved flat under a unique name and no record is found by its bytes.
        host = os.path.join(self.saved, "穗禾网站保存", "127.0.0.1:8")
        write(host, "x/page.html", '<img src="logo.png"> x page')
        write(host, "x/logo.png", "y logo")
        write(host, "docs/guide.html", "<!DOCTYPE html><p>served as a page, named without .html")
        write(host, "other_1.html", '<a href="x/page.html">x</a> other')
        r = self.check()
        self.assertEqual(r.mapped, {"path": 2, "bytes": 1})
        self.assertEqual((r.unmapped, r.pages_altered), (0, 0))
        self.assertEqual((r.wrong_checked, r.wrong_by_kind), (2, {"img src": 1}))
        self.assertEqual(r.altered, 1)  # x/logo.png, compared with the file at its own path

    def test_a_page_changed_outside_its_references_is_altered(self):
        page = '<html><a href="a.html" title="keep">a</a><img srcset="p.png 1x, q.png 2x">\n' \
               '<p style="color: red; background: url(p.png)">text</p><style>b { background: url("q.png") }</style>'
        write(self.served, "one.html", page)
        write(self.served, "two.html", page)
        host = os.path.join(self.saved, "127.0.0.1:8")
        write(host, "one.html", page.replace('"a.html"', '"elsewhere/a.html"').replace("p.png 1x, q.png 2x", "p.png")
              .replace("url(p.png)", "url('pic/1_p.png')").replace('url("q.png")', "url(q.png)"))
        write(host, "two.html", page.replace('title="keep"', 'title="changed"').replace("red", "blue"))
        r = self.check()
        self.assertEqual((r.pages_compared, r.pages_altered), (2, 1))
        self.assertEqual(len(r.pages_altered_examples), 1)
        self.assertIn("127.0.0.1:8/two.html (from /two.html): line 1", r.pages_altered_examples[0])


class LayoutOptionTest(unittest.TestCase):
    def test_a_program_without_the_layout_option_is_told_apart(self):
        with tempfile.TemporaryDirectory() as d:
            answers = {"rejects": "echo \"pagehaul-cli: unknown option '--layout'\" >&2; exit 2",
                       "takes": "echo 'pagehaul-cli 3.4.0'; exit 0",
                       "refuses the address": "echo 'pagehaul-cli: an address is needed' >&2; exit 2"}
            known = {}
            for name, body in answers.items():
                cli = os.path.join(d, name.replace(" ", "-"))
                with open(cli, "w") as f:
                    f.write("#!/bin/sh\n" + body + "\n")
                os.chmod(cli, 0o755)
                known[name] = offline_check.knows_layout_option(cli)
            self.assertEqual(known, {"rejects": False, "takes": True, "refuses the address": True})


class SiteTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def test_site_pages_counts_linked_pages_level_by_level(self):
        write(self.root, "start.html", '<a href="a.html">a</a> <a class="x" href="b/">b</a> '
                                       '<a href="a.html#again">a</a> <a href="c.html?q=1">c</a> '
                                       '<a href="missing.html">m</a> <img src="pic.html">')
        write(self.root, "a.html", '<a href="d.html">d</a><a href="start.html">back</a>')
        write(self.root, "b/index.html", '<a href="../e.html">e</a><a href="/f.html">f, from the site root</a>')
        write(self.root, "f.html", "")
        write(self.root, "c.html", "")
        write(self.root, "d.html", "")
        write(self.root, "e.html", "")
        write(self.root, "pic.html", "")
        counts = [offline_check.site_pages(self.root, "/start.html", depth) for depth in (0, 1, 2, 3)]
        self.assertEqual(counts, [1, 4, 7, 7])


if __name__ == "__main__":
    unittest.main()
