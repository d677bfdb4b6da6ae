#!/usr/bin/env python3
"""Checks the links of the README and the guides under docs/: every relative link must name a file
of the tree, and a #fragment must name a heading of its document, as GitHub spells the heading's
anchor. Links in code blocks and code spans are text, not links; links to the web are not followed.

    check_doc_links.py ROOT          check README.md and docs/**/*.md under ROOT
    check_doc_links.py --self-test   show on a scratch tree that broken links are caught
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import tree_check  # noqa: E402

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"`[^`]*`")


def prose_lines(text):
    """(line number, line) outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.lstrip()
        if fence is None and stripped.startswith(("```", "~~~")):
            fence = stripped[:3]
        elif fence is not None and stripped.startswith(fence):
            fence = None
        elif fence is None:
            yield number, line


def anchors(text):
    """The anchors GitHub gives the headings of a document (repeats get -1, -2, ...)."""
    found, seen = set(), {}
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(2).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def documents(root):
    return [root / "README.md"] + sorted((root / "docs").rglob("*.md"))


def check(root):
    problems = []
    for document in documents(root):
        if not document.is_file():
            problems.append(f"{document.relative_to(root)}: missing")
            continue
        text = document.read_text(encoding="utf-8")
        for number, line in prose_lines(text):
            for match in LINK.finditer(CODE_SPAN.sub("", line)):
                target = match.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # https:, mailto:
                path_text, _, fragment = target.partition("#")
                where = f"{document.relative_to(root)}:{number}: {target}"
                path = (document.parent / path_text).resolve() if path_text else document
                if not path.exists():
                    problems.append(f"{where}: no such file")
                elif fragment and path.suffix == ".md" and fragment not in anchors(
                        path.read_text(encoding="utf-8")):
                    problems.append(f"{where}: no heading with that anchor")
    return problems


def self_test():
    """A scratch tree with good links and four broken ones: only the broken are reported."""
    files = {
        "README.md": "# Tool\n\nSee [the guide](docs/guide.md#the-run-command), "
        "[gone](docs/gone.md), ![picture](docs/shot.png) and [web](https://example.org).\n"
        "```sh\n[not a link](nowhere.md)\n```\n`[code](nowhere.md)` [below](#tool)\n",
        "docs/guide.md": "# Guide\n\n## The run command\n\n## Tests\n\n## Tests\n\n"
        "[back](../README.md#tool) [repeat](#tests-1) [wrong](#the-run-commands) "
        "[old](../README.md#the-simulator) [up](../cli/main.cpp)\n",
        "docs/shot.png": "",
    }
    expected = [
        "README.md:3: docs/gone.md: no such file",
        "docs/guide.md:9: #the-run-commands: no heading with that anchor",
        "docs/guide.md:9: ../README.md#the-simulator: no heading with that anchor",
        "docs/guide.md:9: ../cli/main.cpp: no such file",
    ]
    return tree_check.self_test(files, check, expected,
                                "the checker catches every broken link of the scratch tree")


if __name__ == "__main__":
    sys.exit(tree_check.main(sys.argv, __doc__, check, self_test))
