#!/usr/bin/env python3
"""tools/check-vocabulary.py on planted lines: each case is a scratch tree holding the check, the
real framework/configxml/config_keys.h and one source file; the check must fail on a configuration
name or a code command written as a literal, in whatever spelling and argument place, and pass on
the same words where they are texts shown to the operator or named through their constants."""
import unittest

from scratch_tree import run_on_tree, run_planted

KEYS = 'framework/configxml/config_keys.h'

# (the file, its one line, the literal the check names or None when it passes)
CASES = [
    # A section or key as an argument of a configuration call, wherever it stands.
    ('pages/station/flow/a.cpp', 'keys.Three(u"Offsets", key, depth);', 'Offsets'),
    ('pages/station/flow/a.cpp', 'keys.Copy(u"Discharge", from, to);', 'Discharge'),
    ('pages/toolkit/playback/a.cpp',
     'const auto v = walk.config.NodeValue(*walk.stations, StationEntryName(entry), u"Validation");', 'Validation'),
    ('discharge/behaviours/a.cpp', 'const auto v = StationText(stations, element, u"Validation");', 'Validation'),
    ('pages/station/flow/a.cpp', 'config.SetText(leftBank ? u"Offsets" : section, key, t);', 'Offsets'),
    ('pages/a.cpp', 'const auto v = config.Text(u"Discharge", keys::kCutTopBins);', 'Discharge'),
    ('pages/a.cpp', 'const auto v = Lookup(document, keys::kSiteConfiguration, u"Party");', 'Party'),
    # A distinctive name in any string spelling.
    ('app/a.cpp', 'const QString prefix = QString("Filename_Prefix");', 'Filename_Prefix'),
    ('pages/a.cpp', 'const QString edge = QStringLiteral("Edge_Distance");', 'Edge_Distance'),
    ('pages/a.cpp', 'const auto* where = u"Output_Directory";', 'Output_Directory'),
    ('app/a.cpp', 'const QString prefix = QString(R"(Filename_Prefix)");', 'Filename_Prefix'),
    ('pages/a.cpp', 'const auto* where = uR"key(Output_Directory)key";', 'Output_Directory'),
    ('pages/a.cpp', 'const auto* key = u"Filename_" u"Prefix";', 'Filename_Prefix'),
    ('pages/a.cpp', 'const auto* key = u"Filename_" /* joined */ u8R"(Prefix)";', 'Filename_Prefix'),
    # A constant of its own for a section.
    ('app/a.h', 'inline constexpr std::u16string_view kNotesSection = u"Notes";', 'Notes'),
    ('app/a.h', 'inline constexpr std::u16string_view kRecordingSection = u"Recording";', 'Recording'),
    # A code command by its name, under the pages and in the application.
    ('app/a.cpp', 'owner->Execute(u"SetStatus", 24, 0);', 'SetStatus'),
    ('pages/a.cpp', 'owner->Execute(u"SetTabStatus", 1, 0);', 'SetTabStatus'),
    ('pages/a.cpp', 'Register(QString("ConfigurePlaybackPort"));', 'ConfigurePlaybackPort'),
    # The same words as texts shown, through their constants, in comments or in the vocabulary.
    ('pages/a.cpp', 'MenuItem::Command(u"Discharge", kCmdDischarge),', None),
    ('pages/a.cpp', 'c.xCaption = WithUnit(u"Discharge", Abbreviation(units, eUNIT_DISCHARGE));', None),
    ('app/a.cpp', 'setObjectName("Notes");', None),
    ('app/a.cpp', '{kIdsNotesCaption, u"Notes"},', None),
    ('app/a.h', 'inline constexpr std::u16string_view kCaption = u"Velmora";', None),
    ('pages/a.cpp', 'keys.Three(keys::kDischarge, keys::kEdgeDistance, state.m_currentDistance);', None),
    ('pages/a.cpp', 'keys.Text(keys::kDischarge, key, text::Format(u"%.03lf", value));', None),
    ('pages/a.cpp', 'keys.Yes(keys::kDischarge, keys::kEdgeMeasurement, yes ? u"YES" : u"NO");', None),
    ('pages/a.cpp', 'const auto p = config.Text(keys::kRecording, keys::kFilenamePrefix).value_or(u"Site");', None),
    ('pages/a.cpp', '// "SetStatus" to the page on show, "Filename_Prefix" from the file.', None),
    ('pages/toolkit/foundation/page_vocabulary.h', 'inline constexpr CodeCommand kSetStatus{u"SetStatus"};', None),
]

# A page command as a string literal where it is sent or registered, rather than by its declaration:
# (the file, its lines, the line and the literal the check names, or None when it passes).
PAGE_COMMAND_CASES = [
    ('pages/station/measurement/a.cpp', 'owner.Execute(u"UpdateHistory", sizeof r, PageData(&r), 1, 0, sender);',
     (1, 'UpdateHistory')),
    ('pages/toolkit/a.cpp', 'if (owner) owner->Broadcast(u"Clear Screan", 0, 0, sender);', (1, 'Clear Screan')),
    ('pages/transect/a.cpp', 'Send(std::u16string(u"Clear Memory"));', (1, 'Clear Memory')),
    ('app/a.cpp', 'SendToOwner(u"SendBreak", 0, 0, 1);', (1, 'SendBreak')),
    ('pages/toolkit/a.cpp', 'BroadcastToPages(u"Change Ruler", 4, position);', (1, 'Change Ruler')),
    ('pages/station/a.cpp', 'control->ExecuteOnPage(kPlaybackTab, u"InitPlaybackControls", size1, 0, 0, 0);',
     (1, 'InitPlaybackControls')),
    ('pages/toolkit/a.cpp', 'self->ExecuteOnCurrentPage(u"UpdatePage", 20, PageData(m), 20, 0);', (1, 'UpdatePage')),
    ('pages/toolkit/a.cpp', 'OnRecord<S_WIZARD_DATA>(m_commands, u"WizardData", [this](const S_WIZARD_DATA&) {});',
     (1, 'WizardData')),
    ('pages/toolkit/a.cpp', 'OnSignal(\n    m_commands, u"Clear Screen", [this] { Clear(); },\n    PageThread::kCaller);',
     (2, 'Clear Screen')),
    ('pages/toolkit/a.cpp', 'm_commands.Ignore(u"ClearHistory");', (1, 'ClearHistory')),
    ('pages/toolkit/a.cpp', 'm_commands.OnCaller(u"GetMeasurementKeeper", [this](const PageCall& c) { return 0; });',
     (1, 'GetMeasurementKeeper')),
    # By their declarations, a call handed on whole by name, a behaviour's method of the same name,
    # a caption and a comment.
    ('pages/station/a.cpp', 'owner.Execute(kUpdateHistory, sizeof r, PageData(&r), 1, 0, sender);', None),
    ('pages/toolkit/a.cpp', 'OnSignal(\n    m_commands, kClearScreen, [this] { Clear(); });', None),
    ('pages/toolkit/a.cpp', 'return ExecuteOnPage(kHistoryTab, kUpdateHistory.name, c.size1, c.data1, 0, 0);', None),
    ('pages/toolkit/a.cpp', 'ExecuteOnRuntimeBehavior(kDischargeBehavior, u"Change Compass", 8, p, nullptr, nullptr);',
     None),
    ('pages/station/a.cpp', 'm_view.SetStartCaption(u"Start");', None),
    ('pages/toolkit/a.cpp', '// Send(u"Clear Memory") empties the store.', None),
    ('tools/a.cpp', 'owner.Execute(u"UpdateHistory", 0, 0, 0, 0, nullptr);', None),
]


# Planted sources of a few lines: (the file, its text, the literals the check names with their lines).
SOURCES = [
    # A name held in a variable on its way to a configuration call.
    ('pages/station/flow/a.cpp',
     'const std::u16string_view section = u"Offsets";\n'
     'const auto depth = config.Text(section, keys::kTransducerDepth);\n', [('Offsets', 1)]),
    ('pages/a.cpp',
     'std::u16string section{u"Discharge"};\n'
     'keys.Three(section, key, depth);\n', [('Discharge', 1)]),
    # A call the configuration's own list does not hold: one the sources give a key constant elsewhere,
    # a function or a lambda that hands its parameter on to a configuration call.
    ('pages/a.cpp',
     'const auto a = Lookup(document, keys::kSiteConfiguration, keys::kParty);\n'
     'const auto b = Lookup(document, u"Site", u"Agency");\n', [('Agency', 2), ('Site', 2)]),
    ('discharge/behaviours/a.cpp',
     'std::optional<std::u16string> Setting(const ConfigXml& config, std::u16string_view section,\n'
     '                                      std::u16string_view key) {\n'
     '    return config.Text(section, key);\n'
     '}\n'
     'const auto v = Setting(config, u"Discharge", u"Version");\n', [('Discharge', 5), ('Version', 5)]),
    ('pages/a.cpp',
     'const auto read = [&](std::u16string_view key) { return config.Text(keys::kRecording, key); };\n'
     'const auto w = read(u"Version");\n', [('Version', 2)]),
    # A call that runs over several lines.
    ('pages/a.cpp',
     'config.SetText(leftBank ? keys::kOffsets : section,\n'
     '               u"Discharge", value);\n', [('Discharge', 2)]),
    # Let through: a name of another file, said so; texts shown, through calls that take no key
    # and variables that reach none; quotes inside character literals and digit separators.
    ('pages/a.cpp',
     '// The summary\'s "Name" is the raw data file\'s, not a configuration name.\n'
     'summary.SetText(block, u"Name", file);\n', []),
    ('pages/a.cpp',
     'QString Caption(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }\n'
     'setWindowTitle(Caption(u"Discharge"));\n'
     'const auto caption = u"Notes";\n'
     'menu.Add(MenuItem::Command(caption, kCmdNotes));\n', []),
    ('pages/a.cpp',
     'const char quote = \'"\'; const int many = 1\'000;\n'
     'const auto t = config.Text(keys::kDischarge, keys::kCutTopBins).value_or(u"Notes");\n', []),
]


def run_check(path, text):
    return run_planted('check-vocabulary.py', {KEYS: None, path: text if text.endswith('\n') else text + '\n'})


class CheckVocabularyTest(unittest.TestCase):
    def test_planted_lines(self):
        for path, line, literal in CASES:
            with self.subTest(file=path, line=line):
                code, output = run_check(path, line)
                self.assertEqual(code != 0, literal is not None, output)
                if literal is not None:
                    self.assertIn(f'{path}:1: error: "{literal}"' if literal.startswith(('Set', 'Configure'))
                                  else f'{path}:1: error: configuration name "{literal}"', output)

    def test_planted_sources(self):
        for path, text, found in SOURCES:
            with self.subTest(file=path, text=text):
                code, output = run_check(path, text)
                self.assertEqual(code != 0, bool(found), output)
                for literal, line in found:
                    self.assertIn(f'{path}:{line}: error: configuration name "{literal}"', output)
                self.assertEqual(output.count(': error: '), len(found), output)

    def test_page_commands_by_their_declarations(self):
        # All cases in one scratch tree, each in a file of its own beside the planted path.
        files = {KEYS: None}
        for index, (path, lines, _) in enumerate(PAGE_COMMAND_CASES):
            files[path.replace('a.cpp', f'case{index}.cpp')] = lines + '\n'
        code, output = run_planted('check-vocabulary.py', files)
        self.assertNotEqual(code, 0, output)
        for index, (path, lines, fault) in enumerate(PAGE_COMMAND_CASES):
            planted = path.replace('a.cpp', f'case{index}.cpp')
            with self.subTest(file=planted, lines=lines):
                told = [line for line in output.splitlines() if line.startswith(planted + ':')]
                if fault is None:
                    self.assertEqual(told, [], output)
                else:
                    number, literal = fault
                    self.assertEqual(told, [f'{planted}:{number}: error: page command "{literal}" as a literal: send '
                                            f'and register it through its declaration (PageCommand, '
                                            f'pages/toolkit/foundation/page_command_list.h)'], output)

    def test_the_tree_passes(self):
        code, output = run_on_tree('check-vocabulary.py')
        self.assertEqual(code, 0, output)

if __name__ == '__main__':
    unittest.main()
