#!/usr/bin/env python3
"""tools/check-vocabulary.py on planted lines: each case is a scratch tree holding the check, the
real framework/configxml/config_keys.h and one source file; the check must fail on a configuration
name or a code command written as a literal, in whatever spelling and argument place, and pass on
the same words where they are texts shown to the operator or named through their constants."""
import unittest

from scratch_tree import run_on_tree, run_planted

KEYS = 'framework/configxml/config_keys.h'
COMMAND_LISTS = ('pages/toolkit/foundation/page_vocabulary.h', 'pages/toolkit/foundation/page_command_list.h',
                 'pages/station/records/station_commands.h')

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
    # Sources of every ending are read.
    ('pages/a.inl', 'const auto v = config.Text(u"Discharge", keys::kCutTopBins);', 'Discharge'),
    ('app/a.ipp', 'const QString prefix = QString("Filename_Prefix");', 'Filename_Prefix'),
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
    # Read as the compiler reads them: in a file of any ending, over a line that ends in a backslash
    # (told on the line where the joined one begins).
    ('pages/toolkit/a.inl', 'owner.Execute(u"UpdateHistory", 0, 0, 0, 0, nullptr);', (1, 'UpdateHistory')),
    ('pages/station/a.ipp', 'owner.Execute\\\n    (u"Clear Screen", 0, 0, 0, 0, nullptr);', (1, 'Clear Screen')),
    ('pages/toolkit/a.cpp', 'int n = 0;\nowner.Execute(u"Update\\\nHistory", 0, 0, 0, 0, nullptr);', (2, 'UpdateHistory')),
    # By their declarations, a call handed on whole by name, a behaviour's method of the same name,
    # a caption and a comment.
    ('pages/station/a.cpp', 'owner.Execute(kUpdateHistory, sizeof r, PageData(&r), 1, 0, sender);', None),
    ('pages/toolkit/a.cpp', 'OnSignal(\n    m_commands, kClearScreen, [this] { Clear(); });', None),
    ('pages/toolkit/a.cpp', 'ExecuteOnRuntimeBehavior(kDischargeBehavior, u"Change Compass", 8, p, nullptr, nullptr);',
     None),
    ('pages/station/a.cpp', 'm_view.SetStartCaption(u"Start");', None),
    ('pages/toolkit/a.cpp', '// Send(u"Clear Memory") empties the store.', None),
    ('pages/toolkit/a.cpp', '// hands the row on \\\nowner.Execute(u"UpdateHistory", 0, 0, 0, 0, nullptr);', None),
    ('tools/a.cpp', 'owner.Execute(u"UpdateHistory", 0, 0, 0, 0, nullptr);', None),
]

# A call handed on by its command's text rather than its declaration, and the forms by name outside
# the dispatchers: (the file, its lines, what the check names on which line; empty when it passes).
BY_NAME = (": the page commands by name are the dispatchers' (pages/toolkit/records/, pages/toolkit/foundation/, "
           "pages/toolkit/page/page_owner.cpp, pages/toolkit/tab_control/control_window.cpp); name a command by "
           "its declaration")
BY_TEXT = ' by its text: send, register and hand it on through its declaration (OnForward, ForwardToPage)'
USING = (': it lets the page commands by name out of a page or a control; name the typed form you mean '
         '(pages/toolkit/page/tab_page.h, pages/toolkit/tab_control/control_core.h, '
         'pages/station/control/tab_view_ctrl.h alone write one)')
FORWARDING_CASES = [
    ('pages/toolkit/tab_control/a.cpp',
     'return ExecuteOnPage(kHistoryTab, kUpdateHistory.name, c.size1, c.data1, 0, 0);',
     [(1, 'page command kUpdateHistory.name' + BY_TEXT)]),
    ('pages/station/a.cpp', 'owner->Execute(kUpdateHistory . name, sizeof units, PageData(&units), 0, 0, this);',
     [(1, 'page command kUpdateHistory.name' + BY_TEXT)]),
    ('pages/toolkit/tab_control/a.cpp',
     'm_commands.OnCaller(std::u16string(kConfigureSerialPort.name),\n    [this](const PageCall& c) { return 0; });',
     [(1, 'page command kConfigureSerialPort.name' + BY_TEXT)]),
    ('pages/transect/a.cpp',
     'velmora::pages::detail::PageCommandByName::Execute(*m_pOwner, kClearScreen.name, 0, 0, 0, 0, this);',
     [(1, 'PageCommandByName' + BY_NAME)]),
    ('pages/station/a.cpp', 'detail::PageTableByName::OnGui(m_commands, name, handler);',
     [(1, 'PageTableByName' + BY_NAME)]),
    ('app/a.cpp', 'typed::OnTable(table, std::u16string(name), PageThread::kGui, {}, handler);',
     [(1, 'typed::OnTable' + BY_NAME)]),
    # A using-declaration that lets a page's or a control's forms by name out again.
    ('pages/toolkit/expert/a.h', 'class CPlantedPage : public CTabPage {\npublic:\n    using CTabPage::Execute;\n};',
     [(3, 'using CTabPage::Execute' + USING)]),
    ('pages/station/a.h', 'struct Planted : CTabViewCtrl {\n    using IPageCommand::Broadcast;\n};',
     [(2, 'using IPageCommand::Broadcast' + USING)]),
    ('app/a.h', 'using velmora::pages::CTabCtrlCore :: Execute ;', [(1, 'using velmora::pages::CTabCtrlCore::Execute' + USING)]),
    # Let through: the dispatchers' own, a call handed on under its declaration, the notices' list;
    # the page base's and the controls' own using-declarations.
    ('pages/toolkit/foundation/a.h', 'return detail::PageCommandByName::Execute(*to, command.name, 0, 0, 0, 0, sender);',
     []),
    ('pages/toolkit/tab_control/control_window.cpp',
     'return detail::PageCommandByName::Execute(*page, name, size1, data1, size2, data2, PageCommand());', []),
    ('pages/toolkit/a.cpp',
     'OnForward(m_commands, kUpdateHistory, [this](const ForwardedCall<S_HISTORY_RECORD>& c) {\n'
     '    return ForwardToPage(kHistoryTab, kUpdateHistory, c);\n});', []),
    ('pages/toolkit/a.h', 'inline constexpr std::u16string_view kNotices[] = {kUpdatePage.name, kClearScreen.name};', []),
    ('pages/toolkit/page/tab_page.h', 'using IPageCommand::Execute;\nusing IPageCommand::Broadcast;', []),
    ('pages/station/control/tab_view_ctrl.h', 'using CTabCtrlCore::Execute;', []),
]

# A page command name declared again, beside the real command lists: (the file, its lines, the line,
# the name and the declaration the check names, the name None where the check cannot read it; empty
# when it passes).
DECLARATION_CASES = [
    ('pages/station/measurement/a.cpp', 'inline constexpr PageCommand<S_UNITS> kUnitsHistory{u"UpdateHistory"};',
     [(1, 'UpdateHistory', 'kUnitsHistory')]),
    ('pages/transect/a.h', 'constexpr auto kAgain = velmora::pages::PageCommand<payload::Nothing>{u"Clear Screen"};',
     [(1, 'Clear Screen', 'kAgain')]),
    ('pages/toolkit/a.h',
     'inline constexpr PageCommand<std::pair<int, std::array<char, 4>>>\n    kPair = {u"Change " u"Uni\\\nts"};',
     [(1, 'Change Units', 'kPair')]),
    ('pages/toolkit/a.h', 'inline constexpr CodeCommand<TabStatus> kTabs{u"UpdatePage", CodeSlot::kSize2};',
     [(1, 'UpdatePage', 'kTabs')]),
    ('app/a.h', 'inline constexpr PageCommand<Nothing> kA{u"Planted"};\ninline constexpr PageCommand<Text> kB(u"Planted");',
     [(2, 'Planted', 'kB')]),
    # Every spelling of a declaration a maintainer may write: the specifiers before or after the
    # type in any order, brace or parenthesis or "=", over several lines, through an alias, after
    # "auto", with the name given by another declaration or a constant.
    ('pages/station/a.h', 'PageCommand<S_UNITS> const kEast{u"UpdateHistory"};', [(1, 'UpdateHistory', 'kEast')]),
    ('pages/station/a.h', 'PageCommand<S_UNITS> constexpr static inline kOrder(u"UpdateHistory");',
     [(1, 'UpdateHistory', 'kOrder')]),
    ('pages/transect/a.h', 'static constexpr const velmora::pages::PageCommand<S_UNITS> kWest = {u"Change Units"};',
     [(1, 'Change Units', 'kWest')]),
    ('pages/station/a.h', 'PageCommand<S_UNITS> kByName{kUpdateHistory.name};', [(1, 'UpdateHistory', 'kByName')]),
    ('pages/station/a.h', 'inline constexpr PageCommand<S_UNITS> kByNameParen(velmora::pages::kUpdateHistory . name);',
     [(1, 'UpdateHistory', 'kByNameParen')]),
    ('pages/station/a.h', 'constexpr PageCommand<S_HISTORY_RECORD> kCopy = kUpdateHistory;',
     [(1, 'UpdateHistory', 'kCopy')]),
    ('pages/station/a.h', 'constexpr PageCommand<S_UNITS> kDesignated{.name = u"UpdateHistory"};',
     [(1, 'UpdateHistory', 'kDesignated')]),
    ('pages/station/a.h', 'constexpr PageCommand<S_UNITS> kView{std::u16string_view(u"UpdateHistory")};',
     [(1, 'UpdateHistory', 'kView')]),
    ('pages/station/a.h',
     'constexpr std::u16string_view kHistoryText = u"UpdateHistory";\nconstexpr PageCommand<S_UNITS> kHeld{kHistoryText};',
     [(2, 'UpdateHistory', 'kHeld')]),
    ('pages/station/a.h', 'using UnitsCommand = velmora::pages::PageCommand<S_UNITS>;\n'
     'inline constexpr UnitsCommand kAliased{u"UpdateHistory"};', [(2, 'UpdateHistory', 'kAliased')]),
    ('pages/station/a.h', 'template <typename P>\nusing Command = PageCommand<P>;\n'
     'inline constexpr Command<S_UNITS> kTemplateAlias{u"UpdateHistory"};', [(3, 'UpdateHistory', 'kTemplateAlias')]),
    ('pages/station/a.h', 'typedef PageCommand<S_UNITS> OldUnitsCommand;\nOldUnitsCommand const kTypedef{u"Change Units"};',
     [(2, 'Change Units', 'kTypedef')]),
    ('pages/station/a.h', 'using FirstUnits = PageCommand<S_UNITS>;\nusing SecondUnits = FirstUnits;\n'
     'constexpr SecondUnits kTwice{u"UpdateHistory"};', [(3, 'UpdateHistory', 'kTwice')]),
    ('pages/station/a.h', 'using TabCommand = CodeCommand<TabStatus>;\n'
     'constexpr TabCommand kTabsAgain{u"UpdatePage", CodeSlot::kSize2};', [(2, 'UpdatePage', 'kTabsAgain')]),
    ('pages/station/a.h', 'constexpr decltype(kUpdateHistory) kSameType{u"UpdateHistory"};',
     [(1, 'UpdateHistory', 'kSameType')]),
    ('pages/station/a.h', 'auto const kAuto = PageCommand<S_UNITS>{u"UpdateHistory"};', [(1, 'UpdateHistory', 'kAuto')]),
    ('pages/station/a.h', 'constexpr auto kAutoParen = ::velmora::pages::PageCommand<S_UNITS>(kUpdateHistory.name);',
     [(1, 'UpdateHistory', 'kAutoParen')]),
    ('pages/station/a.h', 'PageCommand<payload::Text> constexpr kBoth = PageCommand<payload::Text>{u"SetFolderPath"};',
     [(1, 'SetFolderPath', 'kBoth')]),
    ('pages/station/a.h', 'inline constexpr\n    PageCommand<\n        S_UNITS>\n    const\n    kSplit\n    {\n'
     '        u"Update"\n        u"History"\n    };', [(2, 'UpdateHistory', 'kSplit')]),
    ('pages/station/a.h', 'inline constexpr PageCommand<Nothing> kNewOne{u"New One"},\n    kSecond{u"Clear Screen"};',
     [(2, 'Clear Screen', 'kSecond')]),
    ('pages/station/a.h', 'struct Planted {\n    static constexpr PageCommand<S_UNITS> kMember{u"UpdateHistory"};\n};',
     [(2, 'UpdateHistory', 'kMember')]),
    # A name put together, or held where the check cannot see it, cannot be read.
    ('pages/station/a.h', 'inline const PageCommand<S_UNITS> kJoined{std::u16string(u"Update") + u"History"};',
     [(1, None, 'kJoined')]),
    ('pages/station/a.h', 'constexpr PageCommand<S_UNITS> kFromElsewhere{HistoryName()};', [(1, None, 'kFromElsewhere')]),
    # Let through: a new name declared once, one in a comment, a tool's own; a command taken by
    # reference, as a parameter or as a type; the page command type itself, and the control's
    # PageCommand() (its IPageCommand part); a function that returns a command.
    ('pages/toolkit/a.h', 'inline constexpr PageCommand<Nothing> kFresh{u"Fresh Command"};', []),
    ('pages/toolkit/a.h', '// inline constexpr PageCommand<S_UNITS> kUnitsHistory{u"UpdateHistory"};', []),
    ('tools/a.cpp', 'constexpr PageCommand<S_UNITS> kUnitsHistory{u"UpdateHistory"};', []),
    ('pages/toolkit/a.h', 'constexpr const PageCommand<S_HISTORY_RECORD>& kRow = kUpdateHistory;', []),
    ('pages/toolkit/a.h', 'template <typename Payload>\nHRESULT Send(const PageCommand<Payload>& command, '
     'PageCommand<Payload> again, uint32_t size = 0);', []),
    ('pages/toolkit/a.h', 'using RowCommand = PageCommand<S_HISTORY_RECORD>;\nvoid Send(const RowCommand& command);', []),
    ('pages/toolkit/a.h', 'template <typename Payload>\nstruct PageCommand {\n    std::u16string_view name;\n};', []),
    ('pages/toolkit/a.cpp', 'IPageCommand* PageCommand() { return this; }\n'
     'void Tell() { Broadcast(kClearScreen, 0, 0, PageCommand()); }', []),
    ('pages/toolkit/a.h', 'constexpr PageCommand<S_UNITS> UnitsCommand(int which);', []),
]

# The instrument's dialogue spoken under the pages or in the program rather than by link/dialogues:
# (the file, its lines, what the check names on which line, in order; empty when it passes).
DIALOGUE = ": the instrument's dialogues are link/dialogues' (a page opens, polls, stores and closes them)"
DIALOGUE_CASES = [
    # Command texts for the instrument, in every spelling.
    ('pages/toolkit/compass_page/a.cpp', 'm_port.WritePort("SA1\\r", 300);',
     [(1, 'instrument command "SA1\\r"')]),
    ('pages/toolkit/compass_page/a.cpp', 'line.Write(u"SZ?" /* asked */ "\\r");',
     [(1, 'instrument command "SZ?\\r"')]),
    ('pages/toolkit/test_page/a.cpp', 'const auto* tests = u8"PA\\015";', [(1, 'instrument command "PA\\r"')]),
    ('pages/transect/a.cpp', 'const char wake[] = "\\x0d";', [(1, 'instrument command "\\r"')]),
    ('app/a.cpp', 'port->Write(3, reinterpret_cast<BYTE*>(const_cast<char*>("===")));',
     [(1, 'instrument command "==="')]),
    ('pages/toolkit/a.cpp', 'for (int i = 0; i < 3; ++i) port.Write(std::string(R"(=)"));',
     [(1, 'instrument command "="')]),
    # The compass module's frames: their bytes, types, builder and decoders.
    ('pages/toolkit/compass_page/a.cpp', 'const std::string ack("\\x7F\\x7D\\x07\\x00\\x1B\\x46\\x25", 7);',
     [(1, 'compass frame "\\x7f}\\x07\\x00\\x1bF%"')]),
    ('pages/toolkit/compass_page/a.cpp',
     'constexpr uint8_t kAck[] = {0x7F,\n    0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25};', [(1, 'compass frame bytes 7F 7D')]),
    ('pages/toolkit/compass_page/a.cpp', 'if (!m_Port.SendKcmRequest(compass::KCM_FRM_GET_DATA)) continue;',
     [(1, 'compass dialogue name SendKcmRequest'), (1, 'compass dialogue name KCM_FRM_GET_DATA')]),
    ('pages/station/a.cpp', 'uint32_t size = 0;\ncompass::CKcmProtocol::KcmDecodeReply(bytes, out, size);',
     [(2, 'compass dialogue name CKcmProtocol'), (2, 'compass dialogue name KcmDecodeReply')]),
    # The exchange stepped through by a page.
    ('pages/toolkit/compass_page/a.h', 'link::CCompassPort m_Port;', [(1, 'compass dialogue name CCompassPort')]),
    ('pages/toolkit/compass_page/a.cpp',
     'm_Port.SendLineBreak();\nm_Port.FlushInput();\nif (!m_Port.WakeSensor()) return;',
     [(1, 'compass dialogue name SendLineBreak'), (2, 'compass dialogue name FlushInput'),
      (3, 'compass dialogue name WakeSensor')]),
    ('pages/toolkit/compass_page/a.cpp', 'm_Port.SendSA1();\nm_Port.ReadDataElements(m_SavedSelection);',
     [(1, 'compass dialogue name SendSA1'), (2, 'compass dialogue name ReadDataElements')]),
    # The module's element selection and calibration group.
    ('pages/toolkit/compass_page/a.h',
     'inline constexpr compass::S_KCM_ELEMENT_SELECTION kCalibrationSelection{0x38E3F, 0x6E0};',
     [(1, 'compass element selection {0x38E3F, 0x6E0}')]),
    ('pages/toolkit/compass_page/a.cpp', 'm_CalData.m_ulGroupMask = 0x4;',
     [(1, 'compass dialogue name m_ulGroupMask')]),
    ('pages/toolkit/compass_page/a.cpp', 'selection.m_ulMask2 = 0x6E0;', [(1, 'compass dialogue name m_ulMask2')]),
    # Let through: a line of a file, a mask that is no frame, a selection not yet read, the session's
    # own calls, a comment, and the dialogue where it belongs or in a tool.
    ('pages/station/a.cpp', 'out << "Station 1\\r\\n" << "=====";', []),
    ('pages/toolkit/a.cpp', 'const uint8_t low = byte & 0x7F;', []),
    ('pages/toolkit/compass_page/a.h', 'compass::S_KCM_ELEMENT_SELECTION m_SavedSelection{0, 0};', []),
    ('pages/toolkit/compass_page/a.cpp',
     'switch (m_Session.Open(m_CalData, m_SavedSelection)) {}\nm_Session.Close(m_SavedSelection);', []),
    ('pages/toolkit/compass_page/a.cpp', '// The session sends "SA1\\r" and KCM_FRM_GET_CAL_DATA for us.', []),
    ('link/dialogues/a.cpp', 'WritePort("SA1\\r", kSa1PauseMs);', []),
    ('tools/a.cpp', 'm_port.WritePort("SA1\\r", 300);', []),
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
    # Lines joined where one ends in a backslash, in a literal too.
    ('pages/a.cpp',
     'int n = 0;\n'
     'const auto p = config.Text(keys::kRecording,\\\n'
     '    u"Filename_\\\n'
     'Prefix");\n', [('Filename_Prefix', 2)]),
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


def run_cases(cases, real=()):
    """The check on one scratch tree that holds each case's lines in a file of its own beside its
    planted path (a.cpp becomes case<n>.cpp), and copies of the real tree's files `real`: its exit
    code, its output and, for each case, the file, the lines, what the case expects and the lines the
    check told of that file."""
    files, planted = {KEYS: None, **{path: None for path in real}}, []
    for index, (path, lines, _) in enumerate(cases):
        planted.append(path.replace('/a.', f'/case{index}.'))
        files[planted[-1]] = lines + '\n'
    code, output = run_planted('check-vocabulary.py', files)
    rows = [(name, lines, expected, [line for line in output.splitlines() if line.startswith(name + ':')])
            for name, (_, lines, expected) in zip(planted, cases)]
    return code, output, rows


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
        code, output, rows = run_cases(PAGE_COMMAND_CASES)
        self.assertNotEqual(code, 0, output)
        for planted, lines, fault, told in rows:
            with self.subTest(file=planted, lines=lines):
                if fault is None:
                    self.assertEqual(told, [], output)
                else:
                    number, literal = fault
                    self.assertEqual(told, [f'{planted}:{number}: error: page command "{literal}" as a literal: send '
                                            f'and register it through its declaration (PageCommand, '
                                            f'pages/toolkit/foundation/page_command_list.h)'], output)

    def test_calls_handed_on_by_their_declarations(self):
        code, output, rows = run_cases(FORWARDING_CASES)
        self.assertNotEqual(code, 0, output)
        for planted, lines, faults, told in rows:
            with self.subTest(file=planted, lines=lines):
                self.assertEqual(told, [f'{planted}:{number}: error: {what}' for number, what in faults], output)

    def test_a_page_command_is_declared_once(self):
        code, output, rows = run_cases(DECLARATION_CASES, real=COMMAND_LISTS)
        self.assertNotEqual(code, 0, output)
        for planted, lines, faults, told in rows:
            with self.subTest(file=planted, lines=lines):
                self.assertEqual([line.split(': it is declared once')[0].split(': a page command is declared once')[0]
                                  for line in told],
                                 [f'{planted}:{number}: error: page command "{name}" declared again ({declared})'
                                  if name else
                                  f'{planted}:{number}: error: page command {declared} named by what the check '
                                  f'cannot read' for number, name, declared in faults], output)
        # A name the lists declare is told with its declaration there.
        self.assertIn('(kUpdateHistory, pages/toolkit/foundation/page_command_list.h:', output)

    def test_the_instruments_dialogue_stays_below_the_pages(self):
        code, output, rows = run_cases(DIALOGUE_CASES)
        self.assertNotEqual(code, 0, output)
        for planted, lines, faults, told in rows:
            with self.subTest(file=planted, lines=lines):
                self.assertEqual(told, [f'{planted}:{number}: error: {what}{DIALOGUE}' for number, what in faults],
                                 output)

    def test_the_tree_passes(self):
        code, output = run_on_tree('check-vocabulary.py')
        self.assertEqual(code, 0, output)

if __name__ == '__main__':
    unittest.main()
