#!/usr/bin/env python3
"""Checks that both packages' licence files name the parts compiled into
the programs from outside Velstra2, each with its licence's text.

    licences_test.py COPYRIGHT WINDOWS PART...

COPYRIGHT is the Debian package's machine-readable copyright, WINDOWS the
Windows programs' third-party licences. Each PART (a library's name, as the
files call it) must have a Files paragraph in COPYRIGHT that names it in its
Files field or at the start of its Comment, and a section in WINDOWS whose
heading starts with it and says its licence, followed by the licence's text.
Every licence a Files paragraph of COPYRIGHT names must have a paragraph of
its own holding its text.

Prints one line per fault and exits 1 when there is any.
"""
import re
import sys


def paragraphs(text):
    """The copyright file's paragraphs, each a dict of its fields (a field's
    continuation lines joined to it, one per line)."""
    found = []
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        name = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line.strip()
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        if fields:
            found.append(fields)
    return found


def licence_names(field):
    """The licences of a License field's first line: "Expat or
    public-domain", "BSD-2-Clause and libpng-2.0"."""
    first = field.split("\n", 1)[0]
    return [n for n in re.split(r"\s+(?:or|and)\s+", first) if n]


def copyright_faults(text, parts):
    faults = []
    found = paragraphs(text)
    files = [p for p in found if "Files" in p]
    texts = {p["License"].split("\n", 1)[0]: p["License"] for p in found if "Files" not in p and "License" in p}
    for part in parts:
        if not any(part in p["Files"] or p.get("Comment", "").startswith(part) for p in files):
            faults.append(f"copyright: no Files paragraph names {part}")
    for p in files:
        if "License" not in p:
            faults.append(f"copyright: the paragraph of {p['Files']} names no licence")
            continue
        for name in licence_names(p["License"]):
            body = texts.get(name, "")
            if "\n" not in body:
                faults.append(f"copyright: the licence {name} of {p['Files']} has no paragraph with its text")
    return faults


def windows_faults(text, parts):
    faults = []
    # Sections: a heading between two rules, then the licence's text up to the
    # next rule.
    pieces = re.split(r"^=+$", text, flags=re.MULTILINE)
    sections = [(pieces[i].strip(), pieces[i + 1].strip()) for i in range(1, len(pieces) - 1, 2)]
    for part in parts:
        matches = [(h, b) for h, b in sections if h.startswith(part + " ")]
        if not matches:
            faults.append(f"Windows licences: no section is headed {part}")
            continue
        heading, body = matches[0]
        if not re.search(r"^Licence: \S", heading, flags=re.MULTILINE):
            faults.append(f"Windows licences: the heading of {part} says no licence")
        if len(body.splitlines()) < 3:
            faults.append(f"Windows licences: the section of {part} holds no licence text")
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip())
        return 2
    with open(argv[0], encoding="utf-8") as f:
        copyright_text = f.read()
    with open(argv[1], encoding="utf-8") as f:
        windows_text = f.read()
    parts = argv[2:]
    faults = copyright_faults(copyright_text, parts) + windows_faults(windows_text, parts)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"both licence files name {', '.join(parts)} with their licences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
