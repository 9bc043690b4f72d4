#!/usr/bin/env python3
"""Fails on a page-command code or a configuration key written as a literal where a name exists:
  - under pages/, the commands that carry codes ("SetStatus", "SetTabStatus", the port commands)
    are named only in pages/toolkit/foundation/page_vocabulary.h: everything else sends and
    registers them through its descriptors (kSetTabStatus, ...), so no bare number travels;
  - under pages/, discharge/ and app/, no section or key of the configuration is written as a
    literal: the names are the constants of framework/configxml/config_keys.h.
Prints each offending line as file:line: error: what. Run from anywhere."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOCABULARY = 'pages/toolkit/foundation/page_vocabulary.h'
KEYS = 'framework/configxml/config_keys.h'
CODE_COMMANDS = re.compile(r'u"(SetStatus|SetTabStatus|ConfigureSerialPort|ConfigureFilePort|ConfigurePlaybackPort)"')
LITERAL = re.compile(r'u"([^"\\]*)"')


def key_names():
    """All names of config_keys.h, and those of them that cannot be mistaken for a text shown or a
    value wherever they stand: with an underscore, a slash or two capitals."""
    names = set()
    with open(os.path.join(ROOT, KEYS), encoding='utf-8') as header:
        for match in re.finditer(r'=\s*u"([^"]+)"', header.read()):
            names.add(match.group(1))
    distinctive = {n for n in names if '_' in n or '/' in n or sum(c.isupper() for c in n) >= 2}
    return names, distinctive


# A section or key written as a literal where a configuration call or a key constant shows what it
# is: the first argument of a section-and-key call, or the literal before a key constant.
ACCESS = re.compile(r'\b(?:Text|SetText|Number|SetNumber|Integer|Yes|KeyNames|KeyCount|SetCommand|GetXMLValue|'
                    r'SetXMLValue)\(\s*u"([^"\\]*)"|u"([^"\\]*)",\s*keys::')


def sources(*tops):
    for top in tops:
        for directory, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith(('.h', '.cpp')):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, ROOT), full


def main():
    faults = []
    names, distinctive = key_names()
    for path, full in sources('pages', 'discharge', 'app'):
        if path in (VOCABULARY, KEYS):
            continue
        with open(full, encoding='utf-8', errors='replace') as source:
            for number, line in enumerate(source, 1):
                code = line.split('//', 1)[0]
                if path.startswith('pages/'):
                    for match in CODE_COMMANDS.finditer(code):
                        faults.append(f'{path}:{number}: error: "{match.group(1)}" outside {VOCABULARY}: '
                                      f'send and register it through its descriptor')
                literals = {m.group(1) for m in LITERAL.finditer(code) if m.group(1) in distinctive}
                literals |= {m.group(1) or m.group(2) for m in ACCESS.finditer(code)
                             if (m.group(1) or m.group(2)) in names}
                for literal in sorted(literals):
                    faults.append(f'{path}:{number}: error: configuration name "{literal}" as a literal: '
                                  f'use its constant of {KEYS}')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} literal code command(s) or configuration name(s)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
