#!/usr/bin/env python3
"""Finds raw whole-file writes in C++ sources, for scripts/check-layers.sh.

The sources are read as tokens, not lines: comments are dropped, string and character literals
are single tokens (a word inside one is no code), and a statement (up to ';', '{' or '}') is
read whole, over as many lines as it takes. Each finding is printed as
"FILE:LINE: FORM" on standard output, the line being that of the token that makes it.

Usage: raw_writes.py [--allow FILE|FORM]... FILE...
A finding of FORM in FILE that is allowed is not printed.
"""

import re
import sys

IDENT = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')
NUMBER = re.compile(r"[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*")
RAW_PREFIX = re.compile(r'(?:u8|u|U|L)?R$')
PUNCTS = ('::', '->', '<<', '>>', '&&', '||')


class Token:
    __slots__ = ('kind', 'text', 'line')

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return '%s(%r)@%d' % (self.kind, self.text, self.line)


def tokenize(src):
    """The tokens of a source: ('id', name), ('str', contents), ('chr', ...), ('num', ...),
    ('p', punctuation), ('include', header as written); a directive line other than an include
    is read as code and ends as a statement does."""
    out = []
    i, n, line = 0, len(src), 1
    line_start = True  # only blanks so far on this line
    directive = False
    while i < n:
        c = src[i]
        if c == '\n':
            if directive and not (out and out[-1].kind == 'p' and out[-1].text == '\\'):
                out.append(Token('p', ';', line))
                directive = False
            line += 1
            i += 1
            line_start = True
            continue
        if c in ' \t\r\f\v':
            i += 1
            continue
        if src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
            continue
        if src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            line += src.count('\n', i, j)
            i = j
            continue
        if c == '#' and line_start:
            m = re.match(r'#[ \t]*include[ \t]*([<"][^>"\n]*[>"])', src[i:])
            if m:
                out.append(Token('include', m.group(1), line))
                i += m.end()
                continue
            m = re.match(r'#[ \t]*[A-Za-z_]*', src[i:])
            i += m.end()
            directive = True
            line_start = False
            continue
        line_start = False
        if c == '"' or c == "'":
            raw = c == '"' and out and out[-1].kind == 'id' and RAW_PREFIX.match(out[-1].text) \
                and out[-1].line == line
            if raw:
                out.pop()
                m = re.match(r'"([^(\s]*)\(', src[i:])
                if m:
                    end = src.find(')' + m.group(1) + '"', i + m.end())
                    end = n if end < 0 else end
                    out.append(Token('str', src[i + m.end():end], line))
                    j = min(n, end + len(m.group(1)) + 2)
                    line += src.count('\n', i, j)
                    i = j
                    continue
            j = i + 1
            text = []
            while j < n and src[j] != c and src[j] != '\n':
                if src[j] == '\\' and j + 1 < n:
                    text.append(src[j:j + 2])
                    j += 2
                    continue
                text.append(src[j])
                j += 1
            kind = 'str' if c == '"' else 'chr'
            # Neighbouring literals are one string, as the compiler joins them.
            if kind == 'str' and out and out[-1].kind == 'str':
                out[-1].text += ''.join(text)
            else:
                out.append(Token(kind, ''.join(text), line))
            i = j + 1
            continue
        m = IDENT.match(src, i)
        if m:
            out.append(Token('id', m.group(0), line))
            i = m.end()
            continue
        m = NUMBER.match(src, i)
        if m:
            out.append(Token('num', m.group(0), line))
            i = m.end()
            continue
        for p in PUNCTS:
            if src.startswith(p, i):
                out.append(Token('p', p, line))
                i += len(p)
                break
        else:
            out.append(Token('p', c, line))
            i += 1
    return out


def is_p(tok, text):
    return tok is not None and tok.kind == 'p' and tok.text == text


def is_id(tok, text=None):
    return tok is not None and tok.kind == 'id' and (text is None or tok.text == text)


def at(tokens, i):
    return tokens[i] if 0 <= i < len(tokens) else None


def statement_bounds(tokens):
    """For each token, the first and last index of its statement."""
    first = [0] * len(tokens)
    last = [0] * len(tokens)
    start = 0
    for i, tok in enumerate(tokens + [Token('p', ';', 0)]):
        if tok.kind == 'p' and tok.text in ';{}' or tok.kind == 'include':
            for k in range(start, min(i + 1, len(tokens))):
                first[k], last[k] = start, min(i, len(tokens) - 1)
            start = i + 1
    return first, last


def call_arguments(tokens, open_paren):
    """The arguments (token lists) of the call whose '(' is at open_paren."""
    args, current, depth = [], [], 0
    for tok in tokens[open_paren + 1:]:
        if tok.kind == 'p' and tok.text in '([{':
            depth += 1
        elif tok.kind == 'p' and tok.text in ')]}':
            if depth == 0:
                if current or args:
                    args.append(current)
                return args
            depth -= 1
        elif is_p(tok, ',') and depth == 0:
            args.append(current)
            current = []
            continue
        current.append(tok)
    return args


def names_declared_as(tokens, types):
    """Names declared with one of the types: 'T name', 'T *name', 'T &name', also parameters."""
    names = set()
    for i, tok in enumerate(tokens):
        if tok.kind != 'id' or tok.text not in types or is_p(at(tokens, i + 1), '::'):
            continue
        j = i + 1
        while is_p(at(tokens, j), '*') or is_p(at(tokens, j), '&') or is_id(at(tokens, j), 'const'):
            j += 1
        name = at(tokens, j)
        if is_id(name) and not is_p(at(tokens, j + 1), '::'):
            names.add(name.text)
    return names


DEVICE_TYPES = {'QIODevice', 'QFile', 'QBuffer', 'QSaveFile', 'QTemporaryFile', 'QFileDevice'}
WRITE_MODES = {'WriteOnly', 'ReadWrite', 'Append', 'Truncate'}
FOPENS = {'fopen', 'fopen64', 'freopen', 'freopen64', 'fdopen'}


def writes_to_a_device(arg, devices):
    """Whether an argument names a device rather than a file: '&x', a device, or x.device()."""
    if not arg:
        return False
    if is_p(arg[0], '&'):
        return True
    if len(arg) == 1 and is_id(arg[0]) and arg[0].text in devices:
        return True
    return any(is_id(t, 'device') for t in arg)


def findings(tokens, extra_names):
    """(line, form) of each raw whole-file write."""
    found = []
    first, last = statement_bounds(tokens)
    files = names_declared_as(tokens, {'QFile'}) | extra_names.get('QFile', set())
    images = names_declared_as(tokens, {'QImage', 'QPixmap', 'QPicture'}) | extra_names.get('QImage', set())
    devices = names_declared_as(tokens, DEVICE_TYPES) | extra_names.get('device', set())
    # namespace fs = std::filesystem;
    filesystem = {'filesystem'}
    for i, tok in enumerate(tokens):
        if is_id(tok, 'namespace') and is_id(at(tokens, i + 1)) and is_p(at(tokens, i + 2), '='):
            if any(is_id(t, 'filesystem') for t in tokens[i + 3:last[i] + 1]):
                filesystem.add(tokens[i + 1].text)

    for i, tok in enumerate(tokens):
        before, after = at(tokens, i - 1), at(tokens, i + 1)
        member = is_p(before, '.') or is_p(before, '->')
        statement = tokens[first[i]:last[i] + 1]
        words = {t.text for t in statement if t.kind == 'id'}
        if tok.kind == 'include':
            header = tok.text[1:-1].split('/')[-1]
            if header == 'QSaveFile':
                found.append((tok.line, 'QSaveFile'))
            continue
        if tok.kind != 'id':
            continue
        name = tok.text
        if name == 'QSaveFile':
            found.append((tok.line, 'QSaveFile'))
        elif name in ('ofstream', 'wofstream', 'basic_ofstream'):
            found.append((tok.line, 'std::' + name))
        elif name in ('fstream', 'wfstream', 'basic_fstream') and not member:
            # An fstream opens for reading and writing unless its mode says reading only.
            if words & {'out', 'app', 'trunc'} or 'in' not in words:
                found.append((tok.line, 'std::%s for output' % name))
        elif name in FOPENS and is_p(after, '(') and not member:
            args = call_arguments(tokens, i + 1)
            mode = args[1] if len(args) > 1 else []
            if len(mode) == 1 and mode[0].kind == 'str':
                text = mode[0].text
                if text[:1] in ('w', 'a') or '+' in text:
                    found.append((tok.line, '%s for writing' % name))
            else:
                found.append((tok.line, '%s with a mode that is no literal' % name))
        elif name == 'creat' and is_p(after, '(') and not member:
            found.append((tok.line, 'creat'))
        elif name == 'O_CREAT' and 'O_TRUNC' in words:
            found.append((tok.line, 'O_CREAT|O_TRUNC'))
        elif name == 'open' and member and is_p(after, '('):
            owner = at(tokens, i - 2)
            if is_id(owner) and owner.text in files or is_p(owner, ')') and 'QFile' in words:
                modes = {t.text for a in call_arguments(tokens, i + 1) for t in a if t.kind == 'id'}
                if modes & WRITE_MODES:
                    found.append((tok.line, 'QFile opened for writing'))
        elif name == 'save' and member and is_p(after, '('):
            owner = at(tokens, i - 2)
            if is_id(owner) and owner.text in images:
                args = call_arguments(tokens, i + 1)
                if not writes_to_a_device(args[0] if args else [], devices):
                    found.append((tok.line, 'QImage::save to a file'))
        elif name in ('QPdfWriter', 'QImageWriter') and not is_p(after, '::'):
            # Made on a file name rather than on a device: 'QPdfWriter w(path)',
            # 'make_unique<QPdfWriter>(path)'.
            j = i + 1
            if is_p(at(tokens, j), '>'):
                j += 1
            elif is_id(at(tokens, j)):
                j += 1
            if is_p(at(tokens, j), '(') or is_p(at(tokens, j), '{'):
                args = call_arguments(tokens, j)
                if args and not writes_to_a_device(args[0], devices):
                    found.append((tok.line, name + ' on a file name'))
        elif name == 'copy' and is_p(after, '('):
            owner = at(tokens, i - 2)
            if is_p(before, '::') and is_id(owner, 'QFile') or member and is_id(owner) and owner.text in files:
                found.append((tok.line, 'QFile::copy'))
            elif is_p(before, '::') and is_id(owner) and owner.text in filesystem:
                found.append((tok.line, 'std::filesystem::copy'))
        elif name == 'copy_file' and is_p(after, '('):
            found.append((tok.line, 'std::filesystem::copy_file'))
        elif name == 'QSettings':
            found.append((tok.line, 'QSettings'))
    seen, unique = set(), []
    for item in found:
        if item not in seen:
            seen.add(item)
            unique.append(item)
    return unique


def main(argv):
    allowed = set()
    files = []
    i = 0
    while i < len(argv):
        if argv[i] == '--allow' and i + 1 < len(argv):
            allowed.add(argv[i + 1])
            i += 2
        else:
            files.append(argv[i])
            i += 1
    sources = {}
    for path in files:
        with open(path, encoding='utf-8', errors='replace') as f:
            sources[path] = tokenize(f.read())
    for path in files:
        # A member declared in the header beside the source ("QFile file_;") counts there too.
        stem = re.sub(r'\.[^./]+$', '', path)
        extra = {}
        for header in (stem + '.h', stem + '.hpp', stem + '.hh'):
            if header != path and header in sources:
                extra = {'QFile': names_declared_as(sources[header], {'QFile'}),
                         'QImage': names_declared_as(sources[header], {'QImage', 'QPixmap', 'QPicture'}),
                         'device': names_declared_as(sources[header], DEVICE_TYPES)}
        for line, form in findings(sources[path], extra):
            if '%s|%s' % (path, form) in allowed:
                continue
            print('%s:%d: %s' % (path, line, form))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
