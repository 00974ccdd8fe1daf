#!/usr/bin/env python3
"""Checks the relative links and pictures of Markdown and HTML pages.

    check_links.py PAGE... [--users PAGE...]

Every relative link and picture of each PAGE (Markdown: .md, HTML: .html)
must point to an existing file, and a link with an anchor (page.md#heading)
to a heading of that page: in Markdown the anchor a code host makes of the
heading's text, in HTML an element's id. Links with a scheme (https:,
mailto:) are not followed. The pages after --users are installed together
away from the source tree, so they may link only to each other and to files
beside them that are not pages (their pictures).

Prints one line per fault and exits 1 when there is any.
"""
import html.parser
import os
import re
import sys
import urllib.parse

_FENCE = re.compile(r"^ *(```+|~~~+)")
_HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
_CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target) and ![alt](target); the text may hold a code span or a
# picture (a linked picture), not a further pair of brackets.
_INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|!?\[[^\[\]]*\]\([^()]*\))*\]\(\s*(<[^>]*>|[^()\s]*)(?:\s+\"[^\"]*\")?\s*\)")
_REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
_RAW_HTML = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*\"([^\"]*)\"", re.IGNORECASE)
_SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:|^//")


def heading_anchor(text):
    """The anchor a code host gives a Markdown heading: the text as shown,
    lower-cased, without punctuation but - and _, each space a hyphen."""
    text = _CODE_SPAN.sub(lambda m: m.group(2).strip(), text)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link shows its text
    text = re.sub(r"<[^>]+>", "", text)  # inline HTML tags show nothing
    text = text.strip().lower()
    return "".join(c for c in text if c.isalnum() or c in "-_ ").replace(" ", "-")


def _markdown(path):
    """(anchors, [(line number, target)]) of a Markdown page."""
    anchors, links, seen = set(), [], {}
    fence = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            opening = _FENCE.match(line)
            if fence:
                if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                    fence = None
                continue
            if opening:
                fence = opening.group(1)
                continue
            heading = _HEADING.match(line)
            if heading:
                anchor = heading_anchor(heading.group(2))
                count = seen.get(anchor, 0)
                seen[anchor] = count + 1
                anchors.add(anchor if count == 0 else f"{anchor}-{count}")
            prose = _CODE_SPAN.sub("", line)
            reference = _REFERENCE.match(prose)
            if reference:
                links.append((number, reference.group(1)))
            for match in _INLINE_LINK.finditer(prose):
                links.append((number, match.group(1)))
            for match in _RAW_HTML.finditer(prose):
                links.append((number, match.group(1)))
    return anchors, links


class _HtmlLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.anchors, self.links = set(), []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.anchors.add(attrs["id"])
        if tag == "a" and attrs.get("name"):
            self.anchors.add(attrs["name"])
        for name in ("href", "src"):
            if attrs.get(name) is not None and tag in ("a", "img", "link", "script"):
                self.links.append((self.getpos()[0], attrs[name]))


def _html(path):
    parser = _HtmlLinks()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    return parser.anchors, parser.links


def _is_page(path):
    return path.endswith((".md", ".html"))


def problems(pages, users=()):
    """[(page, line, text)] for every fault in the pages."""
    pages = [os.path.normpath(p) for p in pages]
    users = {os.path.abspath(p) for p in users}
    parsed = {}

    def read(path):
        if path not in parsed:
            parsed[path] = _html(path) if path.endswith(".html") else _markdown(path)
        return parsed[path]

    found = []
    for page in pages:
        folder = os.path.dirname(os.path.abspath(page))
        for line, target in read(page)[1]:
            target = target.strip("<>")
            if not target or _SCHEME.match(target):
                continue
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(folder, urllib.parse.unquote(path))) if path else \
                os.path.abspath(page)
            fault = None
            if not os.path.exists(resolved):
                fault = "no such file"
            elif os.path.abspath(page) in users and path and (
                    os.path.dirname(resolved) != folder or (_is_page(resolved) and resolved not in users)):
                fault = "a users' page may link only to the users' pages and the files beside them"
            elif anchor:
                if not _is_page(resolved) or os.path.isdir(resolved):
                    fault = "an anchor into a file that is not a page"
                elif urllib.parse.unquote(anchor) not in read(resolved)[0]:
                    fault = "no such heading"
            if fault:
                found.append((page, line, f"{target}: {fault}"))
    return found


def main(argv):
    args = argv[1:]
    users = []
    if "--users" in args:
        at = args.index("--users")
        users = args[at + 1:]
        args = args[:at]
    pages = args + [p for p in users if p not in args]
    if not pages:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = problems(pages, users)
    for page, line, text in faults:
        print(f"{page}:{line}: {text}")
    links = sum(len(parsed) for parsed in (_html(p)[1] if p.endswith(".html") else _markdown(p)[1] for p in pages))
    print(f"{len(pages)} page(s), {links} link(s) and picture(s): {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
