#!/usr/bin/env python3
"""Fails on a page-command code or a configuration key written as a literal where a name exists,
and on the instrument's dialogues spoken above link/:
  - under pages/ and app/, the commands that carry codes ("SetStatus", "SetTabStatus", the port
    commands) are named only in pages/toolkit/foundation/page_vocabulary.h: everything else sends
    and registers them through its descriptors (kSetTabStatus, ...), so no bare number travels;
  - under pages/, discharge/ and app/, no section or key of the configuration is written as a
    literal, in whatever string spelling (u"", "", R"()", QString(""), pieces put side by side):
    the names are the constants of framework/configxml/config_keys.h. A literal counts where it is
    an argument of a call that takes configuration names (the configuration's own calls, every call
    the sources anywhere give a key constant, and every function that hands one of its parameters on
    to such a call), also when a variable holds it on its way there;
  - under pages/ and app/, every page command is named by its declaration (PageCommand<Payload>
    kName{u"Name"}, in pages/toolkit/foundation/page_command_list.h and the control's own commands
    header) where it is sent or registered: no string literal stands as the command of a send
    (Execute, Broadcast, Send, SendToOwner, BroadcastToPages, ExecuteOnPage, ExecuteOnCurrentPage) or
    of a registration (OnSignal, OnText, OnValue, OnRecord, OnBytes, OnMessage, OnCaller, OnGui,
    OnGuiLatest, Ignore), so that the compiler checks its spelling and its payload; nor does a
    declaration's text (kUpdateHistory.name): a call handed on whole goes on under its declaration
    too (OnForward, ForwardToPage). The forms by name (detail::PageCommandByName,
    detail::PageTableByName, typed::OnTable and typed::Register) are the dispatchers' alone: the
    declarations and typed commands (pages/toolkit/records, pages/toolkit/foundation), an owner's
    broadcast (pages/toolkit/page/page_owner.cpp) and the control's calls of its pages
    (pages/toolkit/tab_control/control_window.cpp). The page base and the controls keep their own
    forms by name protected: a using-declaration of Execute or Broadcast, which would let them out
    again, is theirs alone (pages/toolkit/page/tab_page.h, pages/toolkit/tab_control/control_core.h,
    pages/station/control/tab_view_ctrl.h);
  - under pages/ and app/, each page command name is declared once (PageCommand or CodeCommand), with
    what it carries: a second declaration of a name, of whatever payload and in whatever spelling
    (the specifiers before or after the type in any order, the type through an alias or decltype,
    "auto", brace, parenthesis or "=", over several lines, the name given as another declaration's
    or held in a constant), fails (the vocabulary's two directions of "SetStatus" aside), and so
    does a declaration whose name the check cannot read (a text put together, say);
  - under pages/ and app/, nothing of the instrument's dialogues: the pages ask link/dialogues for
    one (a self-test, a programming run, a calibration session they open, poll, store and close)
    and never speak to the instrument themselves. No command text for the instrument, in whatever
    string spelling: a literal that ends in a carriage return alone, as a command line does (a line
    of a file ends in a carriage return and a line feed), or the wake-up "===" or a piece of it.
    Nothing of the compass module's frames: the bytes 7F 7D that start one, its frame types KCM_FRM_..., its
    builder, parser and reply decoders, the exchange CCompassPort and its steps (the line break, the
    flush, the wake-up, "SA1", the reads of the calibration and of the data elements, the
    selection, a reading, the store, a request, an acknowledgement). No data element selection or
    calibration group of the module: the masks m_ulMask1, m_ulMask2 and m_ulGroupMask, an
    S_KCM_ELEMENT_SELECTION given numbers.
A name of another file that happens to be spelt like a key (an element of the summary file
written through the configuration's class, say) is let through on a line whose comment, or the comment
line just above it, says "not a configuration name". Reads every source whatever its ending (.inl,
.ipp, ...), each file whole (a call may run over several lines) and as the compiler reads it: lines
joined where one ends in a backslash, a line comment going on over the line it joins
(tools/source_text.py, which tools/check-layers.py reads with too). Prints each offending line as
file:line: error: what, the line where the joined line begins. Run from anywhere; it checks the
checkout it lives in."""
import bisect
import os
import re
import sys

from source_text import read, source_files, spliced

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOCABULARY = 'pages/toolkit/foundation/page_vocabulary.h'
KEYS = 'framework/configxml/config_keys.h'
COMMAND_LIST = 'pages/toolkit/foundation/page_command_list.h'
# A string literal as clean() leaves it: every literal is written "text", without prefix or escape.
STRING = r'(?<![\w\'])"([^"]*)"'
LITERAL = re.compile(STRING)
CODE_COMMANDS = re.compile(r'(?<![\w\'])"(SetStatus|SetTabStatus|ConfigureSerialPort|ConfigureFilePort|'
                           r'ConfigurePlaybackPort)"')


def key_names():
    """All names of config_keys.h, and those of them that cannot be mistaken for a text shown or a
    value wherever they stand: with an underscore, a slash or two capitals."""
    names = set()
    with open(os.path.join(ROOT, KEYS), encoding='utf-8') as header:
        for match in re.finditer(r'=\s*u"([^"]+)"', header.read()):
            names.add(match.group(1))
    distinctive = {n for n in names if '_' in n or '/' in n or sum(c.isupper() for c in n) >= 2}
    return names, distinctive


# The calls of the configuration itself; clean() and the sources add the others (see main).
CONFIG_CALLS = {'Text', 'SetText', 'Number', 'SetNumber', 'Integer', 'Yes', 'Three', 'Copy', 'KeyNames',
                'KeyCount', 'SetCommand', 'GetXMLValue', 'SetXMLValue', 'GetXMLNodeValue', 'NodeValue',
                'Nodes', 'StationText', 'LoadSubtree'}
NOT_CALLS = {'if', 'while', 'for', 'switch', 'return', 'sizeof', 'catch', 'decltype', 'alignof', 'static_assert'}
CALL = re.compile(r'\b(\w+)\s*\(')
# A constant of its own for a section or key (kNotesSection = u"Notes") beside config_keys.h's.
OWN_CONSTANT = re.compile(r'\bk\w*(?:Section|Key)\w*\s*(?:=|\{)\s*' + STRING)
# A literal beside a key constant, wherever it stands (a table of section and key, say).
BESIDE = re.compile(STRING + r',\s*keys::|keys::\w+,\s*' + STRING)
# A variable given a literal: name = "x", name{"x"}.
HELD = re.compile(r'\b(\w+)\s*(?:=|\{)\s*' + STRING)
# A function's definition, or a lambda's given a name: its name, its parameters and its body's "{".
DEFINITION = re.compile(r'\b(\w+)\s*\(([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?'
                        r'(?:override\s*)?(?:->\s*[^;{}=]+)?\{')
LAMBDA = re.compile(r'\b(\w+)\s*=\s*\[[^\]]*\]\s*\(([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*)\)\s*(?:mutable\s*)?'
                    r'(?:->\s*[^;{}=]+)?\{')
EXEMPT = re.compile(r'//.*\bnot a configuration name\b')
RAW_START = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
PLAIN_START = re.compile(r'(?:u8|u|U|L)?"')


def clean(text):
    """The code of a source as the checks read it, each character where it stood (so that lines
    count alike): comments blanked; every string literal, raw or not, of any prefix, written "text"
    with its escapes as one "?" each; literals put side by side (which the compiler joins into one)
    joined, and the rest of their room blanked."""
    out, i, n = [], 0, len(text)
    last_literal = None  # where the text of the literal just written ends in out, while only blanks follow

    def blank(piece):
        return ''.join(c if c == '\n' else ' ' for c in piece)

    while i < n:
        c = text[i]
        if text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
            out.append(blank(text[i:end]))
            i = end
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(blank(text[i:end]))
            i = end
            continue
        word_before = i > 0 and (text[i - 1].isalnum() or text[i - 1] == '_')
        raw = None if word_before else RAW_START.match(text, i)
        plain = None if word_before or raw else PLAIN_START.match(text, i)
        if raw or plain:
            if raw:
                close = ')' + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end
                value = text[raw.end():end].replace('"', '?').replace('\\', '?')
                stop = min(n, end + len(close))
            else:
                j, value = plain.end(), []
                while j < n and text[j] not in '"\n':
                    if text[j] == '\\':
                        value.append('?')
                        j += 2
                    else:
                        value.append(text[j])
                        j += 1
                value = ''.join(value)
                stop = min(n, j + 1)
            room, value = text[i:stop], value.replace('\n', '')
            lines = room.count('\n')
            if last_literal is not None:
                # Joined with the literal before: its text grows by as much as this one's room shrinks.
                out[last_literal] = out[last_literal][:-1] + value + '"'
                out.append(' ' * (len(room) - len(value) - lines) + '\n' * lines)
            else:
                out.append('"' + value + '"')
                out.append(' ' * (len(room) - len(value) - 2 - lines) + '\n' * lines)
                last_literal = len(out) - 2
            i = stop
            continue
        if c == "'" and not (i > 0 and text[i - 1].isdigit()):
            # A character literal ('"' among them); a quote after a digit separates digits.
            end = i + 1
            while end < n and text[end] not in "'\n":
                end += 2 if text[end] == '\\' else 1
            stop = min(n, end + 1)
            out.append("'" + '?' * (stop - i - 2) + "'" if stop - i >= 2 else text[i:stop])
            i = stop
            last_literal = None
            continue
        out.append(c)
        if not c.isspace():
            last_literal = None
        i += 1
    return ''.join(out)


def arguments(code, start):
    """The top-level arguments of the call whose "(" ends at start, each as (text, where): its
    characters outside nested brackets (a value built by a call is not a name) and the position of
    each in code."""
    args, text, where, depth, i = [], [], [], 0, start
    while i < len(code):
        c = code[i]
        if c == '"':
            end = code.find('"', i + 1)
            end = len(code) - 1 if end < 0 else end
            if depth == 0:
                text.extend(code[i:end + 1])
                where.extend(range(i, end + 1))
            i = end + 1
            continue
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                break
            depth -= 1
        elif c == ',' and depth == 0:
            args.append((''.join(text), where))
            text, where = [], []
        elif depth == 0:
            text.append(c)
            where.append(i)
        i += 1
    args.append((''.join(text), where))
    return args


def calls(code):
    """Every call of code: its name and its top-level arguments."""
    for call in CALL.finditer(code):
        if call.group(1) not in NOT_CALLS:
            yield call.group(1), arguments(code, call.end())


def body_of(code, brace):
    """The text between the "{" at brace and its "}"."""
    depth, i = 0, brace
    while i < len(code):
        if code[i] == '"':
            end = code.find('"', i + 1)
            i = len(code) if end < 0 else end + 1
            continue
        if code[i] == '{':
            depth += 1
        elif code[i] == '}':
            depth -= 1
            if depth == 0:
                return code[brace + 1:i]
        i += 1
    return code[brace + 1:]


def parameter_names(parameters):
    """The names of the parameters that can carry a name: those of a string type."""
    names = set()
    for parameter, _ in arguments(parameters + ')', 0):
        declared = parameter.split('=', 1)[0]
        words = re.findall(r'\w+', declared)
        if len(words) >= 2 and re.search(r'string|char16_t|wchar_t|QString|LPC?WSTR|BSTR', declared):
            names.add(words[-1])
    return names


def configuration_calls(codes):
    """The calls that take configuration names: the configuration's own, every call given a key
    constant anywhere, and, over and over until none is added, every function or named lambda that
    hands one of its parameters on to one of them."""
    known = set(CONFIG_CALLS)
    definitions = []
    for code in codes:
        for name, args in calls(code):
            if any('keys::' in text for text, _ in args):
                known.add(name)
        for pattern in (DEFINITION, LAMBDA):
            for match in pattern.finditer(code):
                if match.group(1) not in NOT_CALLS:
                    definitions.append((match.group(1), parameter_names(match.group(2)),
                                        body_of(code, match.end() - 1)))
    added = True
    while added:
        added = False
        for name, parameters, body in definitions:
            if name in known or not parameters:
                continue
            for called, args in calls(body):
                if called in known and any(parameters & set(re.findall(r'\w+', text)) for text, _ in args):
                    known.add(name)
                    added = True
                    break
    return known


def literals_in(text, where, names):
    for match in LITERAL.finditer(text):
        if match.group(1) in names:
            yield match.group(1), where[match.start()]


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


def command_arguments(text):
    """(argument, offset) of each send's or registration's command argument, as written, across the
    lines of a file without its comments."""
    for call in COMMAND_SITE.finditer(text):
        args = raw_arguments(text, call.end())
        place = COMMAND_SITES[call.group(1)]
        if place < len(args):
            yield args[place]


def literal_page_commands(text):
    """(offset, literal) of each string literal standing as the command of a send or a
    registration."""
    return [(offset + literal.start(), literal.group(1))
            for arg, offset in command_arguments(text) for literal in LITERAL.finditer(arg)]


# A declaration's text handed to a send or a registration (kUpdateHistory.name).
NAME_OF_DECLARATION = re.compile(r'\b(k[A-Z]\w*)\s*\.\s*name\b')


def page_commands_by_name(text):
    """(offset, declaration) of each declaration's .name standing as the command of a send or a
    registration."""
    return [(offset + name.start(), name.group(1))
            for arg, offset in command_arguments(text) for name in NAME_OF_DECLARATION.finditer(arg)]


# The forms by name of the page commands, and the folders and files that dispatch by the name a call
# came with: the declarations, the typed commands, an owner's broadcast and the control's calls of
# its pages.
BY_NAME = re.compile(r'\b(PageCommandByName|PageTableByName|typed\s*::\s*(?:OnTable|Register))\b')
BY_NAME_PLACES = ('pages/toolkit/records/', 'pages/toolkit/foundation/', 'pages/toolkit/page/page_owner.cpp',
                  'pages/toolkit/tab_control/control_window.cpp')
# A using-declaration of Execute or Broadcast in a class makes the forms by name of its bases (protected
# in IPageCommand, the page base and the controls) as open as the declaration stands: only the page
# base and the controls, which keep their own forms by name protected, write one.
USING_BY_NAME = re.compile(r'\busing\s+(?:typename\s+)?([\w:\s<>,]*?)\s*::\s*(Execute|Broadcast)\s*;')
USING_PLACES = ('pages/toolkit/page/tab_page.h', 'pages/toolkit/tab_control/control_core.h',
                'pages/station/control/tab_view_ctrl.h')
# A page command's declaration, as a maintainer may write it: the kind (PageCommand, CodeCommand or
# a name the sources give one of them: "using X = PageCommand<...>", "template <...> using X =
# PageCommand<P>", "typedef ... X", "decltype(kY)"), its payload or code, the specifiers before or
# after it (const, constexpr, inline, static, in any order), one or more declarators, each with its
# initializer: {...}, (...), = {...}, = Kind<...>{...} (also after "auto"), the name first or as
# ".name = ...". The name is a literal, another declaration's (kY.name, or kY whole) or a
# constant that holds a literal; anything else cannot be read, and fails.
TOKEN = re.compile(r'"[^"]*"|\w+|::|\S')
KINDS = ('PageCommand', 'CodeCommand')
SPECIFIERS = {'const', 'constexpr', 'constinit', 'inline', 'static', 'volatile', 'extern', 'thread_local', 'mutable'}
NOT_DECLARED = {'struct', 'class', 'union', 'enum', 'friend', '.', '->', '~', 'operator'}
OPEN, CLOSE = {'(': ')', '{': '}', '[': ']'}, {')': '(', '}': '{', ']': '['}
# A string constant of the sources: kName = "text", kName{"text"}, kName("text").
CONSTANT = re.compile(r'\b(\w+)\s*(?:=\s*|[{(]\s*)' + STRING + r'\s*[)};,]')


def tokens_of(code):
    return [(m.group(0), m.start()) for m in TOKEN.finditer(code)]


def closing(tokens, i):
    """The index just past the bracket (or template argument list) that opens at tokens[i]."""
    depth, angle = 0, tokens[i][0] == '<'
    for j in range(i, len(tokens)):
        t = tokens[j][0]
        if t in OPEN or (angle and t == '<'):
            depth += 1
        elif t in CLOSE or (angle and t == '>'):
            depth -= 1
            if depth == 0:
                return j + 1
        elif angle and t in ';{}':
            return j
    return len(tokens)


def qualified_name(tokens, i):
    """(the last word, the index past it) of a name that may be written with its namespaces (a::b::c)."""
    if i < len(tokens) and tokens[i][0] == '::':
        i += 1
    while i + 2 < len(tokens) and re.fullmatch(r'\w+', tokens[i][0]) and tokens[i + 1][0] == '::':
        i += 2
    if i < len(tokens) and re.fullmatch(r'\w+', tokens[i][0]):
        return tokens[i][0], i + 1
    return None, i


def command_type_at(tokens, i, kinds):
    """(its kind, the index past it) when a page command's type begins at tokens[i]: one of kinds,
    written with its namespaces and, where it is a template, its arguments; or decltype(kY)."""
    if tokens[i][0] == 'decltype' and i + 3 < len(tokens) and tokens[i + 1][0] == '(':
        word, after = qualified_name(tokens, i + 2)
        if word and after < len(tokens) and tokens[after][0] == ')':
            return ('decltype', word), after + 1
        return None, i
    word, after = qualified_name(tokens, i)
    if word not in kinds:
        return None, i
    kind, template = kinds[word]
    if after < len(tokens) and tokens[after][0] == '<':
        after = closing(tokens, after)
    elif template:
        return None, i
    return kind, after


def command_kinds(codes):
    """PageCommand and CodeCommand, and each name the sources give one of them (using, typedef), an
    alias of an alias too: name -> (its kind, whether it takes template arguments)."""
    kinds = {k: (k, True) for k in KINDS}
    listed = [tokens_of(code) for code in codes]
    added = True
    while added:
        added = False
        for tokens in listed:
            for i, (t, _) in enumerate(tokens):
                if t == 'using' and i + 2 < len(tokens) and tokens[i + 2][0] == '=':
                    alias, j = tokens[i + 1][0], i + 3
                    template = i > 0 and tokens[i - 1][0] == '>'
                elif t == 'typedef':
                    alias, j = None, i + 1
                    template = False
                else:
                    continue
                while j < len(tokens) and tokens[j][0] in SPECIFIERS | {'typename'}:
                    j += 1
                kind, after = command_type_at(tokens, j, kinds) if j < len(tokens) else (None, j)
                if not kind or isinstance(kind, tuple):
                    continue
                if alias is None and after < len(tokens):
                    alias = tokens[after][0]
                if alias and re.fullmatch(r'\w+', alias) and alias not in kinds:
                    kinds[alias] = (kind, template)
                    added = True
    return kinds


def initializer_name(tokens, i):
    """What names the command in the initializer that opens at tokens[i] ("{", "(" or "="): (the
    index past the initializer, the first element's tokens or those after ".name =", the opening)."""
    opening = tokens[i][0]
    if opening == '=':
        j = i + 1
        if j < len(tokens) and tokens[j][0] == '{':
            end, (_, first, _) = closing(tokens, j), initializer_name(tokens, j)
            return end, first, '='
        end = j
        while end < len(tokens) and tokens[end][0] not in ',;)}':
            end = closing(tokens, end) if tokens[end][0] in OPEN else end + 1
        return end, tokens[j:end], '='
    end = closing(tokens, i)
    elements, element, depth = [], [], 0
    for t in tokens[i + 1:end - 1]:
        if t[0] in OPEN:
            depth += 1
        elif t[0] in CLOSE:
            depth -= 1
        if t[0] == ',' and depth == 0:
            elements.append(element)
            element = []
        else:
            element.append(t)
    elements.append(element)
    for e in elements:
        if [t for t, _ in e[:3]] == ['.', 'name', '=']:
            return end, e[3:], opening
    return end, elements[0], opening


def named_by(element):
    """What an initializer's element names the command by: ('text', "...") for a literal, also one
    made a view or a string (std::u16string_view(u"...")), ('name of', kY) for kY.name, ('whole', kY)
    for a declaration or constant kY, or None when it cannot be read (a text put together, say)."""
    words = [t for t, _ in element]
    if len(words) == 1 and words[0].startswith('"'):
        return 'text', words[0][1:-1]
    word, after = qualified_name(element, 0)
    if (word and len(words) == after + 3 and words[after] in '({' and words[after + 1].startswith('"') and
            words[after + 2] == OPEN[words[after]]):
        return 'text', words[after + 1][1:-1]
    if len(words) >= 3 and words[-2:] == ['.', 'name'] and re.fullmatch(r'\w+', words[-3]):
        return 'name of', words[-3]
    if word and after == len(element):
        return 'whole', word
    return None


def declarations(code, kinds):
    """(offset, kind, name, what names it) of each page command declared in a file without its
    comments: what names it as named_by gives it (None: not to be read)."""
    tokens, found, stack = tokens_of(code), [], []
    i = 0
    while i < len(tokens):
        t = tokens[i][0]
        if t in OPEN:
            stack.append(t)
        elif t in CLOSE and stack:
            stack.pop()
        kind, after = command_type_at(tokens, i, kinds) if t in kinds or t == 'decltype' else (None, i)
        if not kind or (i and tokens[i - 1][0] in NOT_DECLARED):
            i += 1
            continue
        at = after
        if at < len(tokens) and tokens[at][0] in '{(':
            # A command made from a name: declared where it is given to a name (auto kX = Kind<...>{...}).
            end, element, opening = initializer_name(tokens, at)
            name = '(made in place)'
            b = i  # where the type's name begins, its namespaces included
            while b >= 2 and tokens[b - 1][0] == '::' and re.fullmatch(r'\w+', tokens[b - 2][0]):
                b -= 2
            if b >= 1 and tokens[b - 1][0] == '::':
                b -= 1
            if b >= 2 and tokens[b - 1][0] in '={(' and re.fullmatch(r'\w+', tokens[b - 2][0]):
                if tokens[b - 1][0] == '=' or (b >= 3 and tokens[b - 3][0] in SPECIFIERS | {'auto'}):
                    name = tokens[b - 2][0]
            if element and (opening == '{' or named_by(element)):
                where = tokens[b - 2][1] if name != '(made in place)' else tokens[i][1]
                found.append((where, kind, name, named_by(element)))
            i = end
            continue
        if stack and stack[-1] != '{':
            i = after  # a parameter or an argument
            continue
        first = True
        while at < len(tokens):
            while at < len(tokens) and tokens[at][0] in SPECIFIERS:
                at += 1
            if at + 1 >= len(tokens) or not re.fullmatch(r'\w+', tokens[at][0]) or tokens[at + 1][0] not in '{(=':
                break
            name = tokens[at][0]
            if tokens[at + 1][0] == '=' and at + 2 < len(tokens):
                made, _ = command_type_at(tokens, at + 2, kinds)
                if made and not isinstance(made, tuple):
                    break  # Kind<...>{...} after "=": read where it is made
            end, element, opening = initializer_name(tokens, at + 1)
            if element and (opening != '(' or named_by(element)):
                found.append((tokens[i if first else at][1], kind, name, named_by(element)))
            first = False
            at = end
            if at < len(tokens) and tokens[at][0] == ',':
                at += 1
                continue
            break
        i = max(at, i + 1)
    return found


# Where the page commands are declared, the first holding the first word.
COMMAND_LISTS = (VOCABULARY, COMMAND_LIST, 'pages/station/records/station_commands.h')


def read_declarations(codes):
    """The page commands the sources declare, each as (path, line, kind, name, text), and the faults
    of those whose name cannot be read. A declaration named by another's name (kY.name, or kY whole)
    or by a constant is given that text; one whose type is decltype(kY) kY's kind."""
    kinds = command_kinds(codes.values())
    constants = {}
    for code in codes.values():
        for match in CONSTANT.finditer(code):
            constants.setdefault(match.group(1), set()).add(match.group(2))
    found = []
    for path, code in sorted(codes.items()):
        found += [(path, code.count('\n', 0, at) + 1, kind, name, how)
                  for at, kind, name, how in declarations(code, kinds)]
    named = {}
    for declaration in found:
        named.setdefault(declaration[3], declaration)

    def text_of(how, seen=()):
        if how is None:
            return None
        what, word = how
        if what == 'text':
            return word
        if word in named and word not in seen:
            return text_of(named[word][4], seen + (word,))
        texts = constants.get(word, set())
        return next(iter(texts)) if what == 'whole' and len(texts) == 1 else None

    declared, faults = [], []
    for path, line, kind, name, how in found:
        if isinstance(kind, tuple):
            if kind[1] not in named or isinstance(named[kind[1]][2], tuple):
                continue  # decltype of something that is no page command
            kind = named[kind[1]][2]
        text = text_of(how)
        if text is None:
            faults.append(f'{path}:{line}: error: page command {name} named by what the check cannot read: a page '
                          f'command is declared once, its name written out (PageCommand<Payload> kName{{u"Name"}}, '
                          f'{COMMAND_LIST})')
        else:
            declared.append((path, line, kind, name, text))
    return declared, faults


def declared_twice(declared):
    """The faults of the page command names declared more than once: every declaration of a name but
    its first (the command lists' first, then by file and line), told with that first. The two
    directions of a code command (kSetRunStatus and kShowStatus, "SetStatus") are the vocabulary's,
    declared side by side there."""
    def order(declaration):
        path = declaration[0]
        return (COMMAND_LISTS.index(path) if path in COMMAND_LISTS else len(COMMAND_LISTS),) + declaration

    first, faults = {}, []
    for path, line, kind, name, command in (d[1:] for d in sorted(order(d) for d in declared)):
        if command not in first:
            first[command] = (path, line, kind, name)
            continue
        was = first[command]
        if path == was[0] == VOCABULARY and kind == was[2] == 'CodeCommand':
            continue
        faults.append(f'{path}:{line}: error: page command "{command}" declared again ({name}): it is declared '
                      f'once, with what it carries ({was[3]}, {was[0]}:{was[1]})')
    return faults


# What of the instrument's dialogues a page or the program may not name (see the docstring).
DIALOGUE_NAMES = re.compile(r'(?<![\w])(KCM_FRM_\w+|KCM_SYNC\w*|CKcmProtocol|Kcm(?:Build|Write|Decode|Parse)\w*|'
                            r'DecodeDataReply|AckOf|CompassAnswerFitted|CCompassPort|SendLineBreak|FlushInput|'
                            r'WakeSensor|SendSA1|ReadCalData|ReadDataElements|SelectDataElements|PollReading|'
                            r'StoreCalData|SendKcmRequest|WaitAck|m_ulMask[12]|m_ulGroupMask)\b')
FRAME_START = re.compile(r'(?<![\w])0[xX]0*7[fF]\s*,\s*0[xX]0*7[dD]\b')
SELECTION = re.compile(r'\bS_KCM_ELEMENT_SELECTION\b\s*(?:\w+\s*)?(?:=\s*)?\{([^{}]*)\}')
NON_ZERO = re.compile(r'\b(?:0[xX]0*[1-9a-fA-F][0-9a-fA-F]*|0*[1-9][0-9]*)[uUlL]*\b')
PIECE = re.compile(r'(?:u8|u|U|L)?(?:R"([^()\\\s]{0,16})\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)")', re.S)
BETWEEN = re.compile(r'(?:\s+|//[^\n]*|/\*.*?\*/)*', re.S)
ESCAPE = re.compile(r'\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)', re.S)
SIMPLE_ESCAPES = {'n': '\n', 'r': '\r', 't': '\t', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v'}


def unescape(piece):
    def one(match):
        e = match.group(1)
        if e[0] in 'xuU':
            return chr(int(e[1:], 16) & 0x10FFFF)
        if e[0] in '01234567':
            return chr(int(e, 8))
        return SIMPLE_ESCAPES.get(e, e)
    return ESCAPE.sub(one, piece)


def literal_text(text, start):
    """The text of the string literal that begins at start in the source, its pieces put side by
    side joined and its escapes read, or None when none begins there."""
    value, i, found = [], start, False
    while True:
        piece = PIECE.match(text, i)
        if not piece:
            break
        found = True
        value.append(piece.group(2) if piece.group(2) is not None else unescape(piece.group(3)))
        i = BETWEEN.match(text, piece.end()).end()
    return ''.join(value) if found else None


def dialogue_faults(code, text):
    """(offset, what) of each piece of the instrument's dialogues in a file: code is the file as
    clean() leaves it, text the file itself."""
    found = []
    for match in LITERAL.finditer(code):
        value = literal_text(text, match.start())
        if value is None:
            continue
        shown = value.encode('unicode_escape').decode('ascii')
        if value.endswith('\r') or value in ('=', '==', '==='):
            found.append((match.start(), f'instrument command "{shown}"'))
        elif '\x7f\x7d' in value.lower():
            found.append((match.start(), f'compass frame "{shown}"'))
    for match in DIALOGUE_NAMES.finditer(code):
        found.append((match.start(), f'compass dialogue name {match.group(1)}'))
    for match in FRAME_START.finditer(code):
        found.append((match.start(), 'compass frame bytes 7F 7D'))
    for match in SELECTION.finditer(code):
        if NON_ZERO.search(match.group(1)):
            found.append((match.start(), f'compass element selection {{{match.group(1).strip()}}}'))
    return found


def main():
    faults = []
    names, distinctive = key_names()
    codes, texts, exempt = {}, {}, {}
    commands = {}
    for path, full in source_files(ROOT, 'pages', 'discharge', 'app'):
        if path == KEYS:
            continue
        text = spliced(read(full))
        if path.startswith(('pages/', 'app/')):
            commands[path] = clean(text)
        if path == VOCABULARY:
            continue
        codes[path], texts[path] = clean(text), text
        exempt[path] = {number + below for number, line in enumerate(text.split('\n'), 1) if EXEMPT.search(line)
                        for below in (0, 1)}
    known = configuration_calls(codes.values())
    for path, code in sorted(codes.items()):
        lines = [i for i, c in enumerate(code) if c == '\n']

        def line_of(position):
            return bisect.bisect_left(lines, position) + 1

        found = set()
        if path.startswith(('pages/', 'app/')):
            for offset, command in literal_page_commands(code):
                faults.append(f'{path}:{line_of(offset)}: error: page command "{command}" as a literal: send and '
                              f'register it through its declaration (PageCommand, {COMMAND_LIST})')
            for offset, name in page_commands_by_name(code):
                faults.append(f'{path}:{line_of(offset)}: error: page command {name}.name by its text: send, register '
                              f'and hand it on through its declaration (OnForward, ForwardToPage)')
            if not path.startswith(BY_NAME_PLACES):
                for match in BY_NAME.finditer(code):
                    faults.append(f'{path}:{line_of(match.start())}: error: {match.group(1)}: the page commands by '
                                  f'name are the dispatchers\' ({", ".join(BY_NAME_PLACES)}); name a command by its '
                                  f'declaration')
            if path not in USING_PLACES:
                for match in USING_BY_NAME.finditer(code):
                    faults.append(f'{path}:{line_of(match.start())}: error: using {match.group(1).strip()}::'
                                  f'{match.group(2)}: it lets the page commands by name out of a page or a control; '
                                  f'name the typed form you mean ({", ".join(USING_PLACES)} alone write one)')
            for match in CODE_COMMANDS.finditer(code):
                faults.append(f'{path}:{line_of(match.start())}: error: "{match.group(1)}" outside {VOCABULARY}: '
                              f'send and register it through its descriptor')
            for offset, what in dialogue_faults(code, texts[path]):
                faults.append(f'{path}:{line_of(offset)}: error: {what}: the instrument\'s dialogues are '
                              f'link/dialogues\' (a page opens, polls, stores and closes them)')
        found |= {(m.group(1), m.start()) for m in LITERAL.finditer(code) if m.group(1) in distinctive}
        found |= {(m.group(1) or m.group(2), m.start()) for m in BESIDE.finditer(code)
                  if (m.group(1) or m.group(2)) in names}
        found |= {(m.group(1), m.start()) for m in OWN_CONSTANT.finditer(code) if m.group(1) in names}
        held = {}
        for match in HELD.finditer(code):
            if match.group(2) in names:
                held.setdefault(match.group(1), []).append((match.group(2), match.start(2)))
        for name, args in calls(code):
            if name not in known:
                continue
            for text, where in args:
                found |= set(literals_in(text, where, names))
                for word in set(re.findall(r'\w+', text)) & held.keys():
                    found |= set(held[word])
        found = {(literal, position) for literal, position in found if line_of(position) not in exempt[path]}
        for literal, position in sorted(found, key=lambda f: (line_of(f[1]), f[0])):
            faults.append(f'{path}:{line_of(position)}: error: configuration name "{literal}" as a literal: '
                          f'use its constant of {KEYS}')
    declared, unread = read_declarations(commands)
    faults += unread + declared_twice(declared)
    seen = set()
    for fault in faults:
        if fault not in seen:
            seen.add(fault)
            print(fault)
    if faults:
        print(f'{len(seen)} literal page command(s), configuration name(s) or piece(s) of the instrument\'s '
              f'dialogues')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
