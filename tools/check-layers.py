#!/usr/bin/env python3
"""Fails on an include that points from a layer into one above it (tools/layers.txt), and on a
Qt header included outside the folders that may use Qt, and on an include from one of the folders of a
"separate" line into another of the same line. Every include is checked, quoted or angle-bracketed:
the compiler finds <pages/...> from the root of the sources just as it finds "pages/...". Includes are
read as the compiler reads them: lines joined where one ends in a backslash, each comment a blank
(before the directive or inside it), "#include", "#include_next", "#import" and "%:include" alike;
an include whose path is not written out (a macro's) fails. Every source and header of the layers'
folders is read, whatever its ending (.inl, .ipp, ...), and so is every file of the sources an
include names. Prints each offending line as file:line: what. Run from anywhere; it checks the
checkout it lives in."""
import bisect
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What the compiler is given or included from; a file of another ending is read once an include names it.
SOURCES = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.ipp', '.tpp', '.tcc', '.inc', '.def', '.c', '.cc',
           '.cpp', '.cxx', '.c++', '.cppm', '.ixx')
# A line break taken out (by a backslash that ends a line, or inside a comment or a raw string)
# leaves this mark, so that lines still count alike.
GONE = '\x01'
SPLICE = re.compile(r'\\[ \t]*\r?$')
# Comments, and what may hold a comment's or a directive's start without being one: string and
# character literals of any prefix (raw ones over several lines too), and numbers whose digit
# separators are no quote (1'000).
LEXEME = re.compile(r'''(?=[/uULR"'\d])(?:''' + '|'.join([
    r'(/\*.*?(?:\*/|\Z)|//[^\n]*)',
    r'((?:u8|u|U|L)?R"([^()\\\s]{0,16})\(.*?(?:\)\3"|\Z))',
    r'(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"?',
    r"(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*'?",
    r"\d[\w.]*(?:'[\w.]+)+",
]) + ')', re.DOTALL)
BLANK = r'[ \t\f\v\r' + GONE + ']'
# A line's first token, "#" or "%:", an include directive's name, and what it includes: <path>,
# "path", or anything else (a macro's name, say).
DIRECTIVE = re.compile(r'^' + BLANK + r'*(#|%:)' + BLANK + r'*(?:include_next|include|import)\b' + BLANK +
                       r'*(?:<([^>\n]*)>|"([^"\n]*)"|([^\n]*))', re.MULTILINE)


def qt_header(spelt):
    """Whether an include names one of Qt's headers, in any of the spellings that find one: the
    class headers <QWidget>, the module folders <QtCore/QString>, <QtCore/qstring.h> and
    <QtGui/private/...>, the lower-case <qstring.h>, and the versioned folder on the system's
    include path (<qt6/QtCore/QString>)."""
    parts = os.path.normpath(spelt).split('/')
    if parts[0].startswith('Q'):
        return True
    if len(parts) > 1 and re.fullmatch(r'qt\d*', parts[0]):
        return True
    return len(parts) == 1 and re.fullmatch(r'q\w+\.h', parts[0]) is not None


def joined(text):
    """The source with each line that ends in a backslash (blanks may stand after it) joined to the
    next, as the compiler joins them, the lines taken out marked GONE at the end of the joined line."""
    out, taken, lines = [], 0, text.split('\n')
    for number, line in enumerate(lines, 1):
        last = number == len(lines)
        end = SPLICE.search(line)
        if end and not last:
            out.append(line[:end.start()])
            taken += 1
        else:
            out.append(line + GONE * taken + ('' if last else '\n'))
            taken = 0
    return ''.join(out)


def without_comments(text):
    """A source as the compiler's directives see it: lines joined (joined), each comment one blank,
    a raw string's line breaks taken out (neither can start a directive), every line break taken
    out marked GONE."""

    def blank(lexeme):
        gone = lexeme.group(0).count('\n') + lexeme.group(0).count(GONE)
        if lexeme.group(1):
            return ' ' + GONE * gone
        if lexeme.group(2):
            return '""' + GONE * gone
        return lexeme.group(0)

    return LEXEME.sub(blank, joined(text))


def includes(text):
    """Each include of a source as (line, bracket, path): bracket '<' or '"', or None for one whose
    path is not written out (then path is what stands after the directive)."""
    code = without_comments(text)
    breaks = [brk.start() for brk in re.finditer('[\n' + GONE + ']', code)]
    found = []
    for directive in DIRECTIVE.finditer(code):
        line = bisect.bisect_left(breaks, directive.start(1)) + 1
        if directive.group(2) is not None:
            found.append((line, '<', directive.group(2)))
        elif directive.group(3) is not None:
            found.append((line, '"', directive.group(3)))
        else:
            found.append((line, None, directive.group(4).replace(GONE, '').strip()))
    return found


def read_layers(path):
    order, qt, pending, separate = {}, [], set(), []
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        kind, rest = words[0], words[1:]
        if kind == 'layer':
            level = len(set(order.values()))
            for folder in rest:
                order[folder] = level
        elif kind == 'qt':
            qt.extend(rest)
        elif kind == 'separate' and len(rest) >= 2:
            separate.append(rest)
        elif kind == 'pending' and len(rest) == 2:
            pending.add((rest[0], rest[1]))
        elif kind == 'pending-link' and len(rest) == 2:
            pass  # cmake/Layers.cmake's
        else:
            sys.exit(f'{path}:{number}: not understood: {line.strip()}')
    return order, qt, pending, separate


def owner(path, folders):
    """The longest folder entry that starts path, or None."""
    best = None
    for folder in folders:
        if (path == folder or path.startswith(folder + '/')) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(path, bracket, target):
    """An include as the compiler finds it: a quoted one beside the including file first (so that
    "../../pages/x.h" is the pages' header), else, as an angle-bracketed one, from the root of the
    sources (the one include folder of the build besides the system's)."""
    if bracket == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
        if target.startswith('.') or os.path.isfile(os.path.join(ROOT, beside)):
            return beside
    return os.path.normpath(target)


def main():
    order, qt, pending, separate = read_layers(os.path.join(ROOT, 'tools', 'layers.txt'))
    faults, seen_pending = [], set()
    queue = []
    for top in sorted({folder.split('/')[0] for folder in order}):
        for directory, _, files in os.walk(os.path.join(ROOT, top)):
            queue.extend(os.path.relpath(os.path.join(directory, name), ROOT) for name in sorted(files)
                         if name.endswith(SOURCES))
    queue = [path for path in queue if owner(path, order) is not None]
    read = set(queue)
    while queue:
        path = queue.pop(0)
        here = owner(path, order)
        with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as source:
            found = includes(source.read())
        for number, bracket, spelt in found:
            if bracket is None:
                faults.append(f'{path}:{number}: error: include of a path not written out ({spelt}): '
                              f'write it as <path> or "path", so that the check can follow it')
                continue
            target = resolve(path, bracket, spelt)
            there = owner(target, order)
            if there is None:
                if qt_header(spelt) and owner(path, qt) is None:
                    shown = f'<{spelt}>' if bracket == '<' else f'"{spelt}"'
                    faults.append(f'{path}:{number}: error: Qt header {shown} outside the folders '
                                  f'that may use Qt (use platform/ui)')
                continue
            if target not in read and os.path.isfile(os.path.join(ROOT, target)):
                read.add(target)  # a file of the sources whatever its ending: what it includes is included here
                queue.append(target)
            for folders in separate:
                mine, theirs = owner(path, folders), owner(target, folders)
                if mine and theirs and mine != theirs:
                    faults.append(f'{path}:{number}: error: includes {target}: {mine} and {theirs} '
                                  f'are kept apart (what both use belongs a layer below)')
            if order[there] <= order[here]:
                continue
            if (path, target) in pending:
                seen_pending.add((path, target))
                continue
            faults.append(f'{path}:{number}: error: includes {target}: {here} may not reach up into {there}')
    for path, target in sorted(pending - seen_pending):
        faults.append(f'tools/layers.txt: error: "pending {path} {target}" is gone: take the line out')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) against the layers of tools/layers.txt')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
