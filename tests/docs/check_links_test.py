"""The link checker against small folders of pages: what it must find, and
what it must let pass."""
import os
import tempfile
import unittest

import check_links

# Pages every case starts from: a users' page, a developers' page, a picture.
BASE = {
    "docs/user.md": "# User\n\n## The batch tool: `velstra2-cli`\n\n## Set-up (fresh Debian 12)\n\n"
                    "## Notes\n\n## Notes\n\n![shown](pic.png)\n",
    "docs/dev.md": "# Dev\n\n## Masks\n",
    "docs/pic.png": "",
    "src/code.cpp": "",
}


class CheckLinks(unittest.TestCase):
    def faults(self, files, users=("docs/user.md",)):
        """The faults in the pages of BASE with `files` added or replaced,
        as (page, line, the text before the first ':')."""
        with tempfile.TemporaryDirectory() as root:
            pages = []
            for name, text in {**BASE, **files}.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                if name.endswith((".md", ".html")):
                    pages.append(path)
            found = check_links.problems(pages, [os.path.join(root, u) for u in users])
            return sorted((os.path.relpath(page, root), line, text.split(": ")[1]) for page, line, text in found)

    def test_links_that_resolve_pass(self):
        self.assertEqual(self.faults({"README.md": (
            "[a](docs/user.md) [b](docs/user.md#the-batch-tool-velstra2-cli)\n"
            "[c](docs/user.md#set-up-fresh-debian-12) [d](docs/user.md#notes-1) [e](docs/dev.md#masks)\n"
            "![f](docs/pic.png) [g](src/code.cpp) [h](https://example.org/x.md) [i](#readme)\n"
            "[j]: docs/dev.md\n<img src=\"docs/pic.png\">\n"
            "`[not a link](missing.md)`\n```\n[not a link](missing.md)\n```\n"
            "# Readme\n"
        )}), [])

    def test_each_broken_link_is_found_with_its_line(self):
        self.assertEqual(self.faults({"README.md": (
            "[a](docs/missing.md)\n"
            "![b](docs/missing.png)\n"
            "[c](docs/user.md#no-such-heading)\n"
            "[d](#nowhere)\n"
            "[e](docs/user.md#notes-2)\n"
            "[f](src/code.cpp#L1)\n"
            "[g]: docs/gone.md\n"
            "<a href=\"docs/gone.html\">h</a>\n"
            "  - [i](docs/dev.md#mask)\n"
        )}), [
            ("README.md", 1, "no such file"),
            ("README.md", 2, "no such file"),
            ("README.md", 3, "no such heading"),
            ("README.md", 4, "no such heading"),
            ("README.md", 5, "no such heading"),
            ("README.md", 6, "an anchor into a file that is not a page"),
            ("README.md", 7, "no such file"),
            ("README.md", 8, "no such file"),
            ("README.md", 9, "no such heading"),
        ])

    def test_users_pages_link_only_to_each_other_and_beside_them(self):
        users_only = "a users' page may link only to the users' pages and the files beside them"
        self.assertEqual(self.faults({"docs/user.md": (
            "# User\n[a](other.md) [b](dev.md) [c](../README.md) [d](../src/code.cpp)\n"
            "![e](pic.png) [f](https://example.org/)\n"
        ), "docs/other.md": "# Other\n", "README.md": "[x](docs/dev.md)\n"},
            users=("docs/user.md", "docs/other.md")), [
            ("docs/user.md", 2, users_only),
            ("docs/user.md", 2, users_only),
            ("docs/user.md", 2, users_only),
        ])

    def test_html_pages_by_their_ids(self):
        self.assertEqual(self.faults({
            "manual/a.html": '<h1 id="top">A</h1>\n<a href="b.html#part">b</a>\n<img src="pic.png">\n'
                             '<a href="b.html#gone">c</a>\n<a href="a.md">d</a>\n<a href="#top">e</a>\n',
            "manual/b.html": '<h2 id="part">Part</h2>\n',
            "manual/pic.png": "",
        }, users=("manual/a.html", "manual/b.html")), [
            ("manual/a.html", 4, "no such heading"),
            ("manual/a.html", 5, "no such file"),
        ])

    def test_heading_anchors_as_a_code_host_makes_them(self):
        for heading, anchor in [
            ("The batch tool: `velstra2-cli`", "the-batch-tool-velstra2-cli"),
            ("Set-up (fresh Debian 12)", "set-up-fresh-debian-12"),
            ("Tests, sanitizers and fuzzing", "tests-sanitizers-and-fuzzing"),
            ("[Linked](x.md) heading", "linked-heading"),
            ("`bench_write_floor` – fast", "bench_write_floor--fast"),
            ("Bříza über", "bříza-über"),
        ]:
            self.assertEqual(check_links.heading_anchor(heading), anchor, heading)


if __name__ == "__main__":
    unittest.main()
