#!/usr/bin/env python3
"""Writes a small demo site (three levels, pictures, a style sheet) into a folder."""
import base64
import os
import sys

# A 1x1 GIF and a tiny PNG.
GIF = base64.b64decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

PAGES = {
    "index.html": ("首页", ["news.html", "about.html"]),
    "news.html": ("新闻", ["news/today.html"]),
    "about.html": ("关于", []),
    "news/today.html": ("今天", []),
}


def page(title, links):
    anchors = "\n".join(f'<li><a href="{link}">{link}</a></li>' for link in links)
    return f"""<html><head><meta charset="utf-8"><title>{title}</title>
<link href="/style.css" rel="stylesheet"></head>
<body><h1>{title}</h1><img src="/img/logo.gif" alt="logo">
<p>这是演示网站的{title}页。</p><ul>{anchors}</ul></body></html>
"""


def main(root):
    os.makedirs(os.path.join(root, "img"), exist_ok=True)
    os.makedirs(os.path.join(root, "news"), exist_ok=True)
    for name, (title, links) in PAGES.items():
        with open(os.path.join(root, name), "w", encoding="utf-8") as f:
            f.write(page(title, links))
    with open(os.path.join(root, "style.css"), "w") as f:
        f.write("body { background: url(img/back.png); }\n")
    with open(os.path.join(root, "img", "logo.gif"), "wb") as f:
        f.write(GIF)
    with open(os.path.join(root, "img", "back.png"), "wb") as f:
        f.write(PNG)


if __name__ == "__main__":
    main(sys.argv[1])
