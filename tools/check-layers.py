#!/usr/bin/env python3
"""Fails on an include that points from a layer into one above it (tools/layers.txt), and on a
Qt header included outside the folders that may use Qt, and on an include from one of the folders of a
"separate" line into another of the same line. Every include is checked, quoted or angle-bracketed:
the compiler finds <pages/...> from the root of the sources just as it finds "pages/...". Prints each
offending line as file:line: what. Run from anywhere; it checks the checkout it lives in."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ('.h', '.hpp', '.cpp', '.cc')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's headers: <QWidget>, <QtCore/QString> and the lower-case forms <qstring.h>.
QT_HEADER = re.compile(r'^(?:Q\w*(?:/\w+)?|q\w+\.h)$')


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
    tops = sorted({folder.split('/')[0] for folder in order})
    for top in tops:
        for directory, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                full = os.path.join(directory, name)
                path = os.path.relpath(full, ROOT)
                here = owner(path, order)
                if here is None:
                    continue
                with open(full, encoding='utf-8', errors='replace') as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        bracket, spelt = match.groups()
                        target = resolve(path, bracket, spelt)
                        there = owner(target, order)
                        if there is None:
                            if QT_HEADER.match(spelt) and owner(path, qt) is None:
                                shown = f'<{spelt}>' if bracket == '<' else f'"{spelt}"'
                                faults.append(f'{path}:{number}: error: Qt header {shown} outside the folders '
                                              f'that may use Qt (use platform/ui)')
                            continue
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
