"""How the source checks of tools/ (check-layers.py, check-vocabulary.py) read the sources: which
files are sources, and a source's text as the compiler's first phases leave it: lines joined where
one ends in a backslash, and comments (a line comment goes on over a line it joins) apart from the
code. A line break taken out leaves the mark GONE, so that the lines of what a check reads count as
the file's lines do: a position's line is the number of breaks ('\\n' or GONE) before it, plus one."""
import bisect
import os
import re

# What the compiler is given or included from; a file of another ending is read once an include names it.
SOURCES = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.ipp', '.tpp', '.tcc', '.inc', '.def', '.c', '.cc',
           '.cpp', '.cxx', '.c++', '.cppm', '.ixx')
# A line break taken out (by a backslash that ends a line, or inside a comment or a raw string)
# leaves this mark, so that lines still count alike.
GONE = '\x01'
BREAKS = '\n' + GONE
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


def spliced(text):
    """The source as the compiler reads it after joining its lines (joined), line for line: each line
    taken out stands as an empty line after the one it joined, so that a position's line is the
    number of line breaks before it, plus one, and a line comment ends where the compiler ends it."""
    return joined(text).replace(GONE, '\n')


def read(path):
    """A file's text as it stands; bytes that are no UTF-8 read as replacement characters."""
    with open(path, encoding='utf-8', errors='replace') as source:
        return source.read()


class Lines:
    """The line of each position of a text that marks its lost line breaks GONE."""

    def __init__(self, code):
        self.breaks = [i for i, c in enumerate(code) if c in BREAKS]

    def __call__(self, position):
        return bisect.bisect_left(self.breaks, position) + 1


def source_files(root, *tops):
    """(path from root, full path) of every source below the folders tops of root, in order."""
    for top in tops:
        for directory, folders, files in os.walk(os.path.join(root, top)):
            folders.sort()
            for name in sorted(files):
                if name.endswith(SOURCES):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root), full
