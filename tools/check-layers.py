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
import os
import re
import sys

from source_text import GONE, Lines, read as read_source, source_files, without_comments

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BLANK = r'[ \t\f\v\r' + GONE + ']'
# A line's first token, "#" or "%:", an include directive's name, and what it includes: <path>,
# "path", or anything else (a macro's name, say).
DIRECTIVE = re.compile(r'^' + BLANK + r'*(#|%:)' + BLANK + r'*(?:include_next|include|import)\b' + BLANK +
                       r'*(?:<([^>\n]*)>|"([^"\n]*)"|([^\n]*))', re.MULTILINE)


# Qt's own header names: a class's (QWidget, QtCore) and the lower-case ones (qstring.h,
# qtcore-config.h, qconfig.h).
QT_NAME = re.compile(r'Q\w+|q[\w-]+\.h')
# The folders that hold Qt's headers: a module's (QtCore, QtGui), the versioned one on the system's
# include path (qt6), an installation's (Qt).
QT_FOLDER = re.compile(r'Qt\w*|qt\d*')


def qt_header(spelt):
    """Whether an include names one of Qt's headers, in any of the spellings that find one: the
    class headers <QWidget>, the module folders <QtCore/QString>, <QtCore/qstring.h> and
    <QtGui/private/...>, the lower-case <qstring.h> and <qtcore-config.h>, the versioned folder on
    the system's include path (<qt6/QtCore/QString>, also below another folder:
    <x86_64-linux-gnu/qt6/QtCore/QString>), and a path from the root of the file system to any of
    them ("/usr/include/x86_64-linux-gnu/qt6/QtCore/QString")."""
    parts = [part for part in os.path.normpath(spelt).split('/') if part]
    if not parts:
        return False
    if parts[0].startswith('Q'):
        return True
    if any(QT_FOLDER.fullmatch(folder) for folder in parts[:-1]):
        return True
    return (len(parts) == 1 or os.path.isabs(spelt)) and QT_NAME.fullmatch(parts[-1]) is not None


def includes(text):
    """Each include of a source as (line, bracket, path): bracket '<' or '"', or None for one whose
    path is not written out (then path is what stands after the directive)."""
    code = without_comments(text)
    line_of = Lines(code)
    found = []
    for directive in DIRECTIVE.finditer(code):
        line = line_of(directive.start(1))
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
    queue = [path for path, _ in source_files(ROOT, *sorted({folder.split('/')[0] for folder in order}))
             if owner(path, order) is not None]
    read = set(queue)
    while queue:
        path = queue.pop(0)
        here = owner(path, order)
        found = includes(read_source(os.path.join(ROOT, path)))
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
