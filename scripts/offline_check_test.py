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
<link rel="icon" href="../x.png"><link rel="next" href="not-counted.html">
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
