#!/usr/bin/python3
"""Reads pages before and after Quorrel's repair of each of their links, with html5lib.

For every link a repair can change, each page is repaired twice (Disable, then Replace, each on
the page as it was), and the trees that html5lib builds of the page before and after are compared,
comments left out:
  Replace: the trees are equal but for the repaired value, which names "page.htm" in place of
           the link.
  Disable: the tree after is the tree before less the link's element; or, where the repair
           commented out the link's whole line, less the elements wholly on that line: the tree
           after is then the tree of the page with that line deleted, and it is the tree before
           with whole elements taken out, none of them another link.
A page P with a file P.listed beside it (links as the log lists them, one a line) is also repaired
with those links at once, and the result compared byte for byte with P.disable and P.replace.

Usage: repair_differential.py --tool <repair_pages program> <page or folder>...
Exit code 1 on a difference, 77 (a skipped test) when html5lib is not installed.
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

try:
    import html5lib
except ImportError:
    print("SKIPPED: html5lib is not installed for /usr/bin/python3 "
          "(Debian package python3-html5lib, installed by scripts/install-deps.sh)")
    sys.exit(77)

NAME = "page.htm"


def tree(page):
    """The page's tree as shown() gives it."""
    return shown(raw_tree(page))


def raw_tree(page):
    """The page's elements and text as html5lib builds them, comments left out: a text is a str,
    an element a list [name, attributes, children]."""
    root = html5lib.parse(page.decode("utf-8", "surrogateescape"), treebuilder="etree",
                          namespaceHTMLElements=False)

    def children(element):
        out = []

        def text(value):
            if value:
                if out and isinstance(out[-1], str):
                    out[-1] += value
                else:
                    out.append(value)

        text(element.text)
        for child in element:
            if child.tag is not ElementTree.Comment and isinstance(child.tag, str):
                out.append([child.tag, sorted(child.attrib.items()), children(child)])
            text(child.tail)
        return out

    return [root.tag, sorted(root.attrib.items()), children(root)]


def shown(node):
    """node with adjacent text joined, a run of blanks read as one and blanks at a text's ends
    left out (where blanks show is not what a repair may change)."""
    out = []
    for child in node[2]:
        if isinstance(child, str):
            if out and isinstance(out[-1], str):
                out[-1] += child
            else:
                out.append(child)
        else:
            out.append(shown(child))
    out = [re.sub(r"[ \t\n\r\f]+", " ", c).strip(" ") if isinstance(c, str) else c for c in out]
    return [node[0], node[1], [c for c in out if c != ""]]


def is_link(node):
    return node[0] in ("a", "area") and any(name == "href" for name, _ in node[1])


def holds(node, url):
    return any(url in value for _, value in node[1])


def walk(node):
    yield node
    for child in node[2]:
        if not isinstance(child, str):
            yield from walk(child)


def without(node, removed):
    """node less the elements of removed (by identity)."""
    kept = []
    for child in node[2]:
        if isinstance(child, str):
            kept.append(child)
        elif not any(child is r for r in removed):
            kept.append(without(child, removed))
    return shown([node[0], node[1], kept])


def removals(before, after):
    """The elements whose removal from before (a raw tree) gives after (as shown), or None where
    no such set is found (elements matched in order, an element of before taken out where it does
    not match)."""

    def align(b, a):
        """The elements to take out of b to get a, or None."""
        if b[0] != a[0] or b[1] != a[1]:
            return None
        elements = [c for c in a[2] if not isinstance(c, str)]
        removed = []
        j = 0
        for child in b[2]:
            if isinstance(child, str):
                continue
            inner = align(child, elements[j]) if j < len(elements) else None
            if inner is None:
                removed.append(child)
            else:
                removed += inner
                j += 1
        return removed if j == len(elements) else None

    removed = align(before, after)
    if removed is None or without(before, removed) != after:
        return None
    return removed


def replaced(node, element, url):
    """node with the value of element that holds url naming NAME in its place."""
    attributes = node[1]
    if node is element:
        attributes = [(name, value.replace(url, NAME, 1)) if url in value else (name, value)
                      for name, value in attributes]
    return [node[0], attributes, [c if isinstance(c, str) else replaced(c, element, url) for c in node[2]]]


def line_deleted(page, url):
    at = page.find(url.encode("utf-8", "surrogateescape"))
    begin = max(page.rfind(b"\n", 0, at), page.rfind(b"\r", 0, at)) + 1
    if page.startswith(b"\xef\xbb\xbf") and begin == 0:
        begin = 3
    ends = [e for e in (page.find(b"\n", at), page.find(b"\r", at)) if e >= 0]
    end = min(ends) if ends else len(page)
    return page[:begin] + page[end:]


def check_link(tool, path, page, number, url):
    problems = []
    before = raw_tree(page)
    holders = [node for node in walk(before) if any(value == url for _, value in node[1])]
    holders = holders or [node for node in walk(before) if holds(node, url)]
    if len(holders) != 1:
        return ["%s: %d elements hold %s; the test needs one" % (path, len(holders), url)]
    element = holders[0]
    for kind in ("disable", "replace"):
        out = subprocess.run([tool, kind, str(number), path], capture_output=True, check=True).stdout
        after = tree(out)
        where = "%s, %s of %s" % (path, kind, url)
        if kind == "replace":
            if after != shown(replaced(before, element, url)):
                problems.append(where + ": the tree differs in more than the link's value")
            continue
        removed = removals(before, after)
        if removed is None:
            problems.append(where + ": the tree after is not the tree before less whole elements")
            continue
        taken = [r for r in removed if any(n is element for n in walk(r))]
        others = [n for r in removed for n in walk(r) if is_link(n) and n is not element and not holds(n, url)]
        if len(taken) != 1:
            problems.append(where + ": the link's element is still there")
        elif others:
            problems.append(where + ": other links went too: " + ", ".join(str(o[1]) for o in others))
        elif removed != [element] and after != tree(line_deleted(page, url)):
            problems.append(where + ": more than the link's element went, and not its whole line")
    return problems


def check_golden(tool, path, links):
    problems = []
    with open(path + ".listed", encoding="utf-8") as listed:
        urls = [line.rstrip("\n") for line in listed if line.strip()]
    numbers, at = [], 0
    for url in urls:
        found = [n for n, u in links if u == url and n >= at]
        if not found:
            return ["%s: %s is not a link of the page" % (path, url)]
        numbers.append(found[0])
        at = found[0] + 1
    for kind in ("disable", "replace"):
        with open(path + "." + kind, "rb") as golden:
            expected = golden.read()
        out = subprocess.run([tool, kind, ",".join(map(str, numbers)), path], capture_output=True,
                             check=True).stdout
        if out != expected:
            problems.append("%s: the %s repair differs from %s.%s:\n%r\n%r" % (path, kind, path, kind, out, expected))
    return problems


def main(argv):
    if len(argv) < 3 or argv[0] != "--tool":
        print(__doc__)
        return 2
    tool = argv[1]
    paths = []
    for name in argv[2:]:
        if os.path.isdir(name):
            paths += sorted(os.path.join(name, f) for f in os.listdir(name) if f.endswith(".html"))
        else:
            paths.append(name)
    problems = []
    checked = 0
    for path in paths:
        with open(path, "rb") as f:
            page = f.read()
        out = subprocess.run([tool, "links", path], capture_output=True, check=True).stdout
        links = []
        for line in out.decode("utf-8", "surrogateescape").splitlines():
            number, url = line.split("\t", 1)
            links.append((int(number), url))
        if not links:
            problems.append(path + ": no link to repair")
        for number, url in links:
            problems += check_link(tool, path, page, number, url)
            checked += 1
        if os.path.exists(path + ".listed"):
            problems += check_golden(tool, path, links)
    for problem in problems:
        print(problem)
    print("%d links of %d pages repaired both ways; %d differences" % (checked, len(paths), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
