#!/usr/bin/python3
"""Compares the suite's HTML tokenizer with html5lib's on a corpus of pages.

html5lib's tokenizer is run under html5lib's own parser, so that the tree builder switches it to
raw text, script data, plaintext or CDATA exactly where a browser's does; every token it hands
the tree builder is recorded as it leaves the tokenizer. Comparing the tokens (rather than the
tree) keeps what the tree builder does afterwards (implied tags, moved text, dropped end tags)
out of the comparison, since the suite reads pages as written.

Usage:
  tokenizer_differential.py --tool <html_tokens program> <page or folder>...
      runs both readers on every page and lists each difference; exit 1 when there is one
  tokenizer_differential.py --tool <html_tokens program> --random <count> <seed>
      the same on <count> pages made of random pieces of markup (the same pages for a seed)
  tokenizer_differential.py --print <page>...
      prints html5lib's tokens in the format of the html_tokens program

Exit code 77 (a skipped test) when html5lib is not installed.
"""

import difflib
import os
import subprocess
import sys
import types

try:
    import html5lib
    from html5lib import _tokenizer, html5parser
    from html5lib.constants import tokenTypes
except ImportError:
    print("SKIPPED: html5lib is not installed for /usr/bin/python3 "
          "(Debian package python3-html5lib, installed by scripts/install-deps.sh)")
    sys.exit(77)


def escaped(text):
    out = []
    for byte in text.encode("utf-8", "surrogateescape"):
        if byte == 0x5C:
            out.append(b"\\\\")
        elif byte == 0x0A:
            out.append(b"\\n")
        elif byte == 0x09:
            out.append(b"\\t")
        elif byte < 0x20 or byte == 0x7F:
            out.append(b"\\x%02x" % byte)
        else:
            out.append(bytes([byte]))
    return b"".join(out)


class RecordingTokenizer(_tokenizer.HTMLTokenizer):
    """html5lib's tokenizer, keeping a copy of each token as it hands it on."""

    recorded = None

    def __iter__(self):
        for token in super().__iter__():
            kind = token["type"]
            if kind in (tokenTypes["StartTag"], tokenTypes["EndTag"]):
                data = token["data"]
                attributes = list(data.items()) if isinstance(data, dict) else []
                RecordingTokenizer.recorded.append(
                    (kind, token["name"], attributes, token.get("selfClosing", False)))
            elif kind != tokenTypes["ParseError"]:
                RecordingTokenizer.recorded.append(
                    (kind, token.get("name"), token.get("data"), False))
            yield token


def html5lib_lines(page):
    """html5lib's tokens of the page (bytes) in the html_tokens format."""
    RecordingTokenizer.recorded = []
    # The parser makes its tokenizer through its module's name for the tokenizer module.
    saved = html5parser._tokenizer
    html5parser._tokenizer = types.SimpleNamespace(HTMLTokenizer=RecordingTokenizer)
    try:
        parser = html5lib.HTMLParser(namespaceHTMLElements=False)
        parser.parse(page.decode("utf-8", "surrogateescape"), scripting=True)
    except AssertionError:
        # html5lib asserts on some shapes it takes for fragment parsing (a select closed where
        # its reset of the insertion mode reaches the root); such a page has no reading to
        # compare with.
        return None
    finally:
        html5parser._tokenizer = saved
    lines = []
    text = []

    def flush():
        if text:
            lines.append(b"T\t" + escaped("".join(text)))
            text.clear()

    for kind, name, data, self_closing in RecordingTokenizer.recorded:
        if kind in (tokenTypes["Characters"], tokenTypes["SpaceCharacters"]):
            text.append(data)
            continue
        flush()
        if kind == tokenTypes["StartTag"]:
            line = (b"S/\t" if self_closing else b"S\t") + escaped(name)
            for attribute, value in data:
                line += b"\t" + escaped(attribute) + b"=" + escaped(value)
            lines.append(line)
        elif kind == tokenTypes["EndTag"]:
            lines.append(b"E\t" + escaped(name))
        elif kind == tokenTypes["Comment"]:
            lines.append(b"C\t" + escaped(data))
        elif kind == tokenTypes["Doctype"]:
            lines.append(b"D\t" + escaped(name or ""))
    flush()
    return lines


# Pieces that random pages are made of: the characters and words at which the tokenizer's states
# change, so that random sequences reach the unusual transitions.
PIECES = [
    "<", "</", ">", "/>", "/", "<!", "<!--", "-->", "--!>", "-", "--", "!", "<?", "?", "=", "'",
    '"', " ", "\n", "\r\n", "\r", "\t", "\f", "\0", "a", "B", "x", "1", "&", "&amp;", "&amp",
    "&copy", "&notit;", "&#x41;", "&#0;", "&#128", "&eacute;", "<![CDATA[", "]]>", "<!DOCTYPE",
    "<!doctype html>", "script", "SCRIPT", "style", "textarea", "title", "xmp", "iframe",
    "noembed", "noframes", "noscript", "plaintext", "svg", "math", "foreignObject", "desc",
    "annotation-xml", " encoding=text/html", "mi", "p", "font", " color=red", "table", "select",
    "template", "div", "option", "<a href=", "<img alt='", "<script>", "</script>", "</SCRIPT>",
    "<svg>", "</svg>", "<math>", "<title>", "</Title>", "<textarea>", "</textarea>", "<style>",
    "</style>", "<select>", "</select>", "</p>", "</desc>", "<!--<script>", "\u00e9", "\xff",
    # The script escapes' edges, windows-1252's last mapped reference, a CR by reference, and the
    # math and svg elements whose integration points end where a breakout tag stops.
    "<scripts", "<script/", "<!--<script>-->", "&#159;", "&#13;", "mglyph", "malignmark",
    "desc><svg><p>",
]


def random_pages(folder, count, seed):
    import random
    generator = random.Random(seed)
    paths = []
    for number in range(count):
        pieces = [generator.choice(PIECES) for _ in range(generator.randint(1, 60))]
        text = "".join(pieces)
        # html5lib stays in the comment start and start dash states after a NUL ("<!--\0>" ends
        # its comment, "<!---\0--x" gives one dash more), which the standard's states do not;
        # pages keep clear of these known slips of the reference.
        text = text.replace("<!--\0", "<!-- \0").replace("<!---\0", "<!--- \0")
        # "\xff" stands for a byte that is not UTF-8; everything else is written as UTF-8.
        data = text.replace("\xff", "\udcff").encode("utf-8", "surrogateescape")
        path = os.path.join(folder, "random-%d-%05d.html" % (seed, number))
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def pages_of(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for folder, _, files in sorted(os.walk(argument)):
                for name in sorted(files):
                    yield os.path.join(folder, name)
        else:
            yield argument


def suite_lines(tool, pages):
    output = subprocess.run([tool] + pages, check=True, stdout=subprocess.PIPE).stdout
    result = {}
    current = None
    for line in output.split(b"\n")[:-1]:
        if line.startswith(b"=== "):
            current = line[4:].decode("utf-8", "surrogateescape")
            result[current] = []
        else:
            result[current].append(line)
    return result


def main(argv):
    if len(argv) >= 2 and argv[1] == "--print":
        for path in argv[2:]:
            with open(path, "rb") as f:
                sys.stdout.buffer.write(b"=== " + path.encode() + b"\n")
                for line in html5lib_lines(f.read()):
                    sys.stdout.buffer.write(line + b"\n")
        return 0
    if len(argv) < 4 or argv[1] != "--tool":
        print(__doc__)
        return 2
    if len(argv) == 6 and argv[3] == "--random":
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            return compare(argv[2], random_pages(folder, int(argv[4]), int(argv[5])))
    return compare(argv[2], list(pages_of(argv[3:])))


def compare(tool, pages):
    ours = suite_lines(tool, pages)
    tokens = 0
    differing = 0
    unread = 0
    shown = 0
    for path in pages:
        with open(path, "rb") as f:
            theirs = html5lib_lines(f.read())
        if theirs is None:
            unread += 1
            print("NOT COMPARED: html5lib fails on %s" % path)
            continue
        tokens += len(theirs)
        if ours[path] != theirs:
            differing += 1
            if shown >= 20:
                continue
            shown += 1
            with open(path, "rb") as f:
                print("page: %r" % f.read())
            print("DIFFERENCE in %s (- html5lib, + the suite's tokenizer):" % path)
            for line in difflib.diff_bytes(difflib.unified_diff, theirs, ours[path],
                                           lineterm=b"", n=1):
                sys.stdout.buffer.write(line + b"\n")
            sys.stdout.flush()
    print("pages compared: %d, tokens compared: %d, pages that differ: %d, pages html5lib "
          "fails on: %d" % (len(pages) - unread, tokens, differing, unread))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
