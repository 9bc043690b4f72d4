#!/usr/bin/env python3
"""Fails on a page-command code or a configuration key written as a literal where a name exists:
  - under pages/ and app/, the commands that carry codes ("SetStatus", "SetTabStatus", the port
    commands) are named only in pages/toolkit/foundation/page_vocabulary.h: everything else sends
    and registers them through its descriptors (kSetTabStatus, ...), so no bare number travels;
  - under pages/, discharge/ and app/, no section or key of the configuration is written as a
    literal, in whatever string spelling (u"", "", QString("")): the names are the constants of
    framework/configxml/config_keys.h;
  - under pages/ and app/, every page command is named by its declaration (PageCommand<Payload>
    kName{u"Name"}, in pages/toolkit/foundation/page_command_list.h and the control's own commands
    header) where it is sent or registered: no string literal stands as the command of a send
    (Execute, Broadcast, Send, SendToOwner, BroadcastToPages, ExecuteOnPage, ExecuteOnCurrentPage) or
    of a registration (OnSignal, OnText, OnValue, OnRecord, OnBytes, OnMessage, OnCaller, OnGui,
    OnGuiLatest, Ignore), so that the compiler checks its spelling and its payload.
Prints each offending line as file:line: error: what. Run from anywhere; it checks the checkout it
lives in."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOCABULARY = 'pages/toolkit/foundation/page_vocabulary.h'
KEYS = 'framework/configxml/config_keys.h'
COMMAND_LIST = 'pages/toolkit/foundation/page_command_list.h'
# A string literal of any prefix (u"", u8"", L"", "", and so inside QString("") or QStringLiteral("")).
STRING = r'(?<![\w\'])(?:u8|u|U|L)?"([^"\\]*)"'
CODE_COMMANDS = re.compile(r'(?<![\w\'])(?:u8|u|U|L)?"(SetStatus|SetTabStatus|ConfigureSerialPort|ConfigureFilePort|'
                           r'ConfigurePlaybackPort)"')
LITERAL = re.compile(STRING)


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
# is: an argument of its own (or a branch of one chosen with ?:) of a call that reads or writes the
# configuration, or of any call that names another key through its constant.
CONFIG_CALLS = ('Text', 'SetText', 'Number', 'SetNumber', 'Integer', 'Yes', 'Three', 'Copy', 'KeyNames',
                'KeyCount', 'SetCommand', 'GetXMLValue', 'SetXMLValue', 'GetXMLNodeValue', 'NodeValue',
                'Nodes', 'StationText', 'LoadSubtree')
CALL = re.compile(r'\b(\w+)\s*\(')
# A constant of its own for a section or key (kNotesSection = u"Notes") beside config_keys.h's.
OWN_CONSTANT = re.compile(r'\bk\w*(?:Section|Key)\w*\s*(?:=|\{)\s*' + STRING)
# A literal beside a key constant, wherever it stands (a table of section and key, say).
BESIDE = re.compile(STRING + r',\s*keys::|keys::\w+,\s*' + STRING)


def arguments(code, start):
    """The top-level arguments of the call whose "(" ends at start, as far as the line holds them;
    anything inside nested brackets is left out (a value built by a call is not a name)."""
    args, current, depth, i = [], [], 0, start
    while i < len(code):
        c = code[i]
        if c == '"':
            end = i + 1
            while end < len(code) and code[end] != '"':
                end += 2 if code[end] == '\\' else 1
            if depth == 0:
                current.append(code[i:end + 1])
            i = end + 1
            continue
        if c == "'":
            end = code.find("'", i + 2 if code[i + 1:i + 2] != '\\' else i + 3)
            i = (end if end >= 0 else len(code)) + 1
            continue
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                args.append(''.join(current))
                return args
            depth -= 1
        elif c == ',' and depth == 0:
            args.append(''.join(current))
            current = []
        elif depth == 0:
            current.append(c)
        i += 1
    args.append(''.join(current))
    return args


def literal_arguments(code, names):
    """The configuration names written as literal arguments of configuration calls on this line."""
    found = set()
    for call in CALL.finditer(code):
        args = arguments(code, call.end())
        if call.group(1) not in CONFIG_CALLS and not any('keys::' in arg for arg in args):
            continue
        for arg in args:
            found |= {m.group(1) for m in LITERAL.finditer(arg) if m.group(1) in names}
    return found


# The calls that send or register a page command, and which of their arguments names it. A call
# that reaches a behaviour's method (ExecuteOnRuntimeBehavior) is another word and not listed.
COMMAND_SITES = {name: 0 for name in ('Execute', 'Broadcast', 'Send', 'SendToOwner', 'BroadcastToPages',
                                      'ExecuteOnCurrentPage', 'OnCaller', 'OnGui', 'OnGuiLatest', 'Ignore')}
COMMAND_SITES.update({name: 1 for name in ('ExecuteOnPage', 'OnSignal', 'OnText', 'OnValue', 'OnRecord',
                                           'OnBytes', 'OnMessage', 'OnCode')})
COMMAND_SITE = re.compile(r'(?<![\w:])(?:[\w:]*::)?(' + '|'.join(COMMAND_SITES) + r')\s*(?:<[^<>()]*>)?\s*\(')


def raw_arguments(code, start):
    """The top-level arguments of the call whose "(" ends at start, each as written (nested calls
    and brackets included), with the offset where each begins."""
    args, begin, depth, i = [], start, 0, start
    while i < len(code):
        c = code[i]
        if c == '"':
            i += 1
            while i < len(code) and code[i] != '"':
                i += 2 if code[i] == '\\' else 1
        elif c == "'":
            i += 2 if code[i + 1:i + 2] == '\\' else 1
            while i + 1 < len(code) and code[i + 1] != "'":
                i += 1
            i += 1
        elif c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                args.append((code[begin:i], begin))
                return args
            depth -= 1
        elif c == ',' and depth == 0:
            args.append((code[begin:i], begin))
            begin = i + 1
        i += 1
    return args


def literal_page_commands(text):
    """(offset, literal) of each string literal standing as the command of a send or a
    registration, across the lines of a file without its comments."""
    found = []
    for call in COMMAND_SITE.finditer(text):
        args = raw_arguments(text, call.end())
        place = COMMAND_SITES[call.group(1)]
        if place < len(args):
            arg, offset = args[place]
            for literal in LITERAL.finditer(arg):
                found.append((offset + literal.start(), literal.group(1)))
    return found


def page_command_faults(path, lines):
    text = '\n'.join(line.split('//', 1)[0] for line in lines)
    faults = []
    for offset, name in literal_page_commands(text):
        number = text.count('\n', 0, offset) + 1
        faults.append(f'{path}:{number}: error: page command "{name}" as a literal: send and register it '
                      f'through its declaration (PageCommand, {COMMAND_LIST})')
    return faults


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
        if path.startswith(('pages/', 'app/')):
            with open(full, encoding='utf-8', errors='replace') as source:
                faults += page_command_faults(path, source.read().split('\n'))
        with open(full, encoding='utf-8', errors='replace') as source:
            for number, line in enumerate(source, 1):
                code = line.split('//', 1)[0]
                if path.startswith(('pages/', 'app/')):
                    for match in CODE_COMMANDS.finditer(code):
                        faults.append(f'{path}:{number}: error: "{match.group(1)}" outside {VOCABULARY}: '
                                      f'send and register it through its descriptor')
                literals = {m.group(1) for m in LITERAL.finditer(code) if m.group(1) in distinctive}
                literals |= literal_arguments(code, names)
                literals |= {m.group(1) or m.group(2) for m in BESIDE.finditer(code)
                             if (m.group(1) or m.group(2)) in names}
                literals |= {m.group(1) for m in OWN_CONSTANT.finditer(code) if m.group(1) in names}
                for literal in sorted(literals):
                    faults.append(f'{path}:{number}: error: configuration name "{literal}" as a literal: '
                                  f'use its constant of {KEYS}')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} literal page command(s) or configuration name(s)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
