#!/usr/bin/env python3
"""Parses a report page with html.parser and prints what a reader sees.

Fails (exit 1) on markup that does not nest, on any script element, and on
any attribute that runs code. Prints the visible text, one cell or line per
output line, then one line "IMG <data URL>" per image; with a folder as second argument,
the PNG images are also written there as image0.png, image1.png, ...
"""
import base64
import sys
from html.parser import HTMLParser

VOID = {"meta", "img", "br", "hr", "link", "input"}


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.text, self.images, self.problems = [], [], [], []
        self.in_style = False

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.problems.append("script element")
        for name, _ in attrs:
            if name.startswith("on"):
                self.problems.append("event attribute " + name)
        if tag == "img":
            self.images.append(dict(attrs).get("src", ""))
        if tag not in VOID:
            self.stack.append(tag)
        self.in_style = tag == "style"

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.problems.append("unbalanced </%s> after %s" % (tag, self.stack[-3:]))
            return
        self.stack.pop()
        self.in_style = False

    def handle_data(self, data):
        if not self.in_style and data.strip():
            self.text.append(data.strip())


page = open(sys.argv[1], encoding="utf-8").read()
if not page.startswith("<!DOCTYPE html>"):
    sys.exit("no doctype")
reader = Reader()
reader.feed(page)
reader.close()
if reader.stack:
    reader.problems.append("unclosed " + " ".join(reader.stack))
if reader.problems:
    sys.exit("; ".join(reader.problems))
for line in reader.text:
    print(line)
for n, src in enumerate(reader.images):
    print("IMG " + src)
    if len(sys.argv) > 2 and src.startswith("data:image/png;base64,"):
        with open("%s/image%d.png" % (sys.argv[2], n), "wb") as out:
            out.write(base64.b64decode(src.split(",", 1)[1], validate=True))
