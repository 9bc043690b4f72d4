// The moving-boat summary file: the whole document in SI and in English units against golden
// files, read again by a second XML reader, the instrument values of the newest raw ensemble, and a
// save that cannot be finished leaving the previous file as it was.
#include "pages/toolkit/history/summary_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>

#include "link/codec/ensemble_builder.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "tests/pages/toolkit/fake_owner.h"
#include "tests/pages/toolkit/history/history_fixtures.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

namespace fsys = std::filesystem;

// The settings behind both golden files, so a change here changes what those files must hold. The
// thresholds come in several forms: a bare number, a number with its unit and the word none.
constexpr char16_t kConfiguration[] =
    u"<Configuration>"
    u"<Recording><Output_Directory>\\My Documents\\</Output_Directory><Filename_Prefix>River_</Filename_Prefix>"
    u"</Recording>"
    u"<Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.150</ADCP_Transducer_Depth_Q4HmH4Q></Offsets>"
    u"<Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg><Top_Discharge_Estimate>1</Top_Discharge_Estimate>"
    u"<Bottom_Discharge_Estimate>2</Bottom_Discharge_Estimate><Power_Curve_Coef>0.1667</Power_Curve_Coef>"
    u"</Discharge>"
    u"<Processing><Cross_Area_Type>2</Cross_Area_Type>"
    u"<Use_3_Beam_Solution_For_WT>YES</Use_3_Beam_Solution_For_WT>"
    u"<Use_3_Beam_Solution_For_BT>NO</Use_3_Beam_Solution_For_BT>"
    u"<WT_Up_Velocity_Threshold_Q4HmK8ZsH4Q>0.5</WT_Up_Velocity_Threshold_Q4HmK8ZsH4Q>"
    u"<WT_Error_Velocity_Threshold_Q4HmK8ZsH4Q>0.25 m/s</WT_Error_Velocity_Threshold_Q4HmK8ZsH4Q>"
    u"<BT_Up_Velocity_Threshold_Q4HmK8ZsH4Q>0.3</BT_Up_Velocity_Threshold_Q4HmK8ZsH4Q>"
    u"<BT_Error_Velocity_Threshold_Q4HmK8ZsH4Q>none</BT_Error_Velocity_Threshold_Q4HmK8ZsH4Q>"
    u"</Processing></Configuration>";

// Three transects; the second is not used in the comparison and is written all the same.
std::vector<S_HISTORY_RECORD> ThreeTransects() {
    // The scales 1.0, 1.1 and 0.9 give the transects different discharges, so values written under
    // the wrong transect would show. The second one also starts from the other shore.
    std::vector<S_HISTORY_RECORD> records = {fixture::FullTransect(u"001", 1.0, true),
                                             fixture::FullTransect(u"002", 1.1, false),
                                             fixture::FullTransect(u"003", 0.9, true)};
    records[1].Use = 0;
    return records;
}

// The pointers refer to the caller's records, which must stay alive and in place for as long as
// the list is read.
std::vector<const S_HISTORY_RECORD*> Pointers(const std::vector<S_HISTORY_RECORD>& records) {
    std::vector<const S_HISTORY_RECORD*> out;
    for (const auto& r : records) out.push_back(&r);
    return out;
}

std::string Utf8(const xml::Document& document) { return text::ToUtf8(document.Xml()); }

std::shared_ptr<ui::ResourceModule> DialogModule() {
    auto module = ui::ResourceModule::Register(u"SummaryFileTest");
    AddDialogResources(*module);
    return module;
}

// Gives each test a file root of its own, a codec, dialog resources and an owner with a loaded
// configuration. The usual path is Instrument for the ensemble values, Build for the document,
// then Saved or Utf8 for its text. Members are built in the order they are declared, so the root
// is there first and goes last.
class SummaryFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // codec and the configuration without checking them again.
        ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec_), S_OK);
        ASSERT_TRUE(owner_.document->Load(kConfiguration));
        // Saved calls SaveSummaryDocument directly and does not go through WriteSummaryTo, so the
        // folder it saves into is made beforehand.
        fsys::create_directories(root_.path() / "My Documents");
    }

    // Builds a raw ensemble from the spec and decodes it again, so the values pass through the
    // codec as those of a recording do. Without an argument the builder's defaults apply, and the
    // golden files depend on them.
    SSummaryInstrument Instrument(const EnsembleSpec& spec = {}) {
        const std::vector<uint8_t> frame = BuildEnsemble(spec);
        return DecodeSummaryEnsemble(frame, *codec_.Get());
    }

    std::shared_ptr<xml::Document> Build(const std::vector<S_HISTORY_RECORD>& records, const S_UNITS& units,
                                         const SSummaryInstrument& instrument) {
        // The settings are read from the owner's document at each call, so a test that loads
        // another configuration must do so before it calls Build. The pointer list ends with this
        // call, while the tests go on using the document.
        return BuildSummaryDocument(Pointers(records), units, ReadSummarySettings(ConfigXml(owner_.document)),
                                    instrument);
    }

    // The saved file's text.
    std::string Saved(const xml::Document& document, std::u16string_view devicePath) {
        // A failed save is reported but does not stop the test: the file is read all the same, and
        // a missing one gives an empty text.
        const SSummarySave saved = SaveSummaryDocument(document, devicePath);
        EXPECT_TRUE(saved) << text::ToUtf8(saved.message);
        return fs::ReadFile(fs::MapDevicePath(devicePath).path).value_or("");
    }

    velmora::test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = DialogModule();
    // Initialised from module_, so it must stay declared after it.
    PageResources resources_{module_};
    com::ComPtr<IADCP_V1> codec_;
    fixture::FakeOwner owner_;
};

// A golden file holds one element per line; the summary itself has no line breaks. With
// VELMORA_UPDATE_GOLDEN set the files are written from what the code makes.
std::string Golden(const std::string& name, const std::string& made) {
    // The golden files lie in the source tree, not under the test root, so an update changes the
    // checked-in files.
    const fsys::path file = test::SourceDir() / "tests/pages/toolkit/history/golden" / name;
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
        std::string lines;
        for (size_t i = 0; i < made.size(); ++i) {
            lines += made[i];
            // A break goes only between two tags that touch, never into an element's text. For
            // example, <Locked/></Transect_003> is split into two lines, while
            // <Name>003r.000</Name> stays on one.
            if (made[i] == '>' && i + 1 < made.size() && made[i + 1] == '<') lines += '\n';
        }
        // The stream is a temporary that closes at the end of this statement, so the read below
        // finds the whole file. After an update the comparison therefore passes by construction.
        std::ofstream(file, std::ios::binary) << lines << '\n';
    }
    // A missing golden file reads as empty and so fails the comparison. Only line feeds are taken
    // out: a file stored with carriage returns would not match either.
    std::string text = fs::ReadFile(file).value_or("");
    std::erase(text, '\n');
    return text;
}

TEST_F(SummaryFile, MatchesTheGoldenFileInSiAndInEnglishUnits) {
    struct Case {
        const char* golden;
        S_UNITS units;
    };
    const Case cases[] = {{"summary_si.xml", fixture::MetricUnits()}, {"summary_english.xml", fixture::EnglishUnits()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Both cases save to the same path, so the second also replaces a file that is already
        // there.
        const auto document = Build(ThreeTransects(), c.units, Instrument());
        const std::string saved = Saved(*document, u"\\My Documents\\Summary File.xml");
        EXPECT_EQ(saved, Golden(c.golden, saved));
    }
}

// Element texts by path ("Transect_002/Begin_Shore"), read with Qt's stream reader, a reader
// apart from the one that wrote the file.
std::map<std::string, std::string> ReadBack(const std::string& bytes, std::string& root, std::string& error) {
    std::map<std::string, std::string> values;
    // The path works as a stack of open elements: the root at depth one, a block at depth two and
    // a value at depth three. Text at another depth is passed over.
    QXmlStreamReader reader(QByteArray::fromStdString(bytes));
    std::vector<std::string> path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.push_back(reader.name().toString().toStdString());
            if (path.size() == 1) root = path[0];
        } else if (reader.isCharacters() && path.size() == 3) {
            // The reader may hand over one text in several pieces, so they are appended, not
            // assigned.
            values[path[1] + "/" + path[2]] += reader.text().toString().toStdString();
        } else if (reader.isEndElement()) {
            // An empty element brings no characters, so it is entered here with an empty text;
            // try_emplace leaves a value already collected as it is. This has to come before the
            // pop, while the path still names the element.
            if (path.size() == 3) values.try_emplace(path[1] + "/" + path[2]);
            path.pop_back();
        }
    }
    // The loop also ends when the reader meets an error, so values may then be incomplete. Callers
    // should check error before they trust the map.
    if (reader.hasError()) error = reader.errorString().toStdString();
    return values;
}

TEST_F(SummaryFile, ASecondXmlReaderReadsEveryBlockAndValue) {
    const auto document = Build(ThreeTransects(), fixture::EnglishUnits(), Instrument());
    const std::string saved = Saved(*document, u"\\My Documents\\Summary File.xml");
    std::string root, error;
    const auto values = ReadBack(saved, root, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(root, "Summary");
    // The at call throws when a key is missing, so an element that was not written fails the test
    // and is not mistaken for an empty one.
    EXPECT_EQ(values.at("Q_Measurements_Wizard_Info/Units_of_Measure"), "English");
    EXPECT_EQ(values.at("Q_Measurements_Wizard_Info/Reference"), "");
    EXPECT_EQ(values.at("Transect_002/Name"), "River_002r.000");
    EXPECT_EQ(values.at("Transect_002/Begin_Shore"), "RIGHT");
    EXPECT_EQ(values.at("Transect_003/J9R_Good_Bins"), "93");
    EXPECT_EQ(values.at("Transect_001/Locked"), "");
    size_t site = 0, transect = 0;
    for (const auto& [key, value] : values) {
        // Each comparison adds 0 or 1. The map keeps one entry per path, so an element written
        // twice would count once here; the script below counts the children themselves.
        site += key.starts_with("Q_Measurements_Wizard_Info/");
        transect += key.starts_with("Transect_001/");
    }
    EXPECT_EQ(site, 31u);
    EXPECT_EQ(transect, 44u);  // every element: DS_Used only when the configuration has the key

    // And python's own reader, where the machine has python.
    if (test::RunCommand("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0) return;
    const fsys::path file = fs::MapDevicePath(u"\\My Documents\\Summary File.xml").path;
    // The script also checks the order of the blocks, which the sorted map cannot show. The
    // expected middle discharge is 10.5 x 0.9 x 35.31466672 = 333.724. A failed assert ends python
    // with a non-zero status.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "assert r.tag == 'Summary', r.tag\n"
        "assert [c.tag for c in r] == ['Q_Measurements_Wizard_Info', 'Transect_001', 'Transect_002', "
        "'Transect_003'], [c.tag for c in r]\n"
        "assert r.find('Transect_003/Q_Mid_Shore_Q4Hm3K8ZsH4Q').text == '333.724'\n"
        "assert len(r.find('Transect_001')) == 44\n";
    const fsys::path scriptFile = root_.path() / "read_summary.py";
    // The temporary stream closes here, so the script is complete on disk before python runs it.
    std::ofstream(scriptFile) << script;
    EXPECT_EQ(test::RunCommand("python3 '" + scriptFile.string() + "' '" + file.string() + "'"), 0);
}

TEST_F(SummaryFile, EmptyHistoryGivesTheSiteBlockOnly) {
    const auto document = Build({}, fixture::MetricUnits(), Instrument());
    const std::string xml = Utf8(*document);
    // The two ends together show that the site block is the whole content of the root, with no
    // transect after it.
    EXPECT_TRUE(xml.starts_with("<Summary><Q_Measurements_Wizard_Info><Station_Number/>")) << xml;
    EXPECT_TRUE(xml.ends_with("<Reference/></Q_Measurements_Wizard_Info></Summary>")) << xml;
    EXPECT_NE(xml.find("<Units_of_Measure>SI</Units_of_Measure>"), std::string::npos);
}

TEST_F(SummaryFile, WithoutAPrefixTheNameIsTheTransectNumberAndMissingKeysAreLeftOut) {
    // Takes the place of the configuration loaded in SetUp, this time without a prefix and with a
    // single discharge key.
    owner_.document->Load(u"<Configuration><Discharge><Shore_Pings_Avg>5</Shore_Pings_Avg></Discharge>"
                          u"</Configuration>");
    // Rows that do not name their files.
    std::vector<S_HISTORY_RECORD> rows = ThreeTransects();
    // A row's own file names take precedence, so they are cleared to make the names come from the
    // prefix and the transect number.
    for (S_HISTORY_RECORD& row : rows) {
        SetRecordText(row.RawDataFile, u"");
        SetRecordText(row.ConfigFile, u"");
    }
    const auto document = Build(rows, fixture::MetricUnits(), Instrument());
    const std::string xml = Utf8(*document);
    EXPECT_NE(xml.find("<Transect_003><Name>003r.000</Name><ConfigFileName>003w.xml</ConfigFileName>"),
              std::string::npos);
    // The shore pings are followed directly by Locked, which shows that the absent settings leave
    // no empty elements between them.
    EXPECT_NE(xml.find("<Subsection>NO</Subsection><Shore_Pings>5</Shore_Pings><Locked/></Transect_003>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("ADCP_Depth"), std::string::npos);
}

// A row names the files it was measured into (a replayed transect, or one of a measurement before
// the configuration in use): those are the names written, whatever prefix is loaded now.
TEST_F(SummaryFile, ARowThatNamesItsFilesKeepsTheirNames) {
    std::vector<S_HISTORY_RECORD> rows = ThreeTransects();
    // The first row names files that do not fit the loaded River_ prefix, so its names can only
    // have come from the row.
    SetRecordText(rows[0].RawDataFile, u"\\My Documents\\Q000r.000");
    SetRecordText(rows[0].ConfigFile, u"\\My Documents\\Q000w.xml");
    SetRecordText(rows[2].ConfigFile, u"");  // replayed with the factory default: no copy
    const std::string xml = Utf8(*Build(rows, fixture::MetricUnits(), Instrument()));
    EXPECT_NE(xml.find("<Transect_001><Name>Q000r.000</Name><ConfigFileName>Q000w.xml</ConfigFileName>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Transect_002><Name>River_002r.000</Name><ConfigFileName>River_002w.xml</ConfigFileName>"),
              std::string::npos);
    // The two names are settled separately: the raw file's name is the row's own, while the empty
    // configuration name is made up from the prefix River_ and the transect number 003.
    EXPECT_NE(xml.find("<Transect_003><Name>River_003r.000</Name><ConfigFileName>River_003w.xml</ConfigFileName>"),
              std::string::npos);
}

TEST_F(SummaryFile, InstrumentValuesComeFromTheNewestRawEnsembleOrReadZero) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> raws;
        size_t results;
        const char* expected;
    };
    // The temperature is in hundredths of a degree: 1842 reads 18.42 and -125 reads -1.25. The
    // firmware revision is padded to two digits, so version 16 with revision 7 reads 16.07.
    EnsembleSpec older, newer;
    older.temperature = -125;
    newer.temperature = 1842;
    newer.firmwareVersion = 16;
    newer.firmwareRevision = 7;
    newer.frequencyCode = 4;  // 1200 kHz
    newer.blank = 44;
    newer.btMode = 7;
    newer.profilingMode = 12;
    // A status record in the raw array (a checksum error reported by the framer), not an ensemble.
    const std::vector<uint8_t> status = {170, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"the newest of two", {BuildEnsemble(older), BuildEnsemble(newer)}, 2,
         "<Mean_Temperature_Q4HCH4Q>18.42</Mean_Temperature_Q4HCH4Q><Firmware>16.07</Firmware>"
         "<Frequency>1200</Frequency><Bin_Size_Q4HcmH4Q>25</Bin_Size_Q4HcmH4Q><Bottom_Mode>7</Bottom_Mode>"
         "<Water_Mode>12</Water_Mode><Blank_Q4HcmH4Q>44</Blank_Q4HcmH4Q>"},
        {"below zero", {BuildEnsemble(older)}, 1, "<Mean_Temperature_Q4HCH4Q>-1.25</Mean_Temperature_Q4HCH4Q>"},
        {"no result yet", {BuildEnsemble(newer)}, 0,
         "<Mean_Temperature_Q4HCH4Q>0.00</Mean_Temperature_Q4HCH4Q><Firmware/><Frequency>0</Frequency>"
         "<Bin_Size_Q4HcmH4Q>25</Bin_Size_Q4HcmH4Q><Bottom_Mode>0</Bottom_Mode><Water_Mode>0</Water_Mode>"
         "<Blank_Q4HcmH4Q>0</Blank_Q4HcmH4Q>"},
        {"not an ensemble", {status}, 1, "<Mean_Temperature_Q4HCH4Q>0.00</Mean_Temperature_Q4HCH4Q><Firmware/>"},
        {"no raw message", {}, 1, "<Firmware/><Frequency>0</Frequency>"},
    };
    // In the case without a result the raw ensemble is there but is not used. The bin size still
    // reads 25, the BinSize of the rows, while the instrument's own values read zero and the
    // firmware stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner_.raws = c.raws;
        // The cases differ in how many results there are; the blocks themselves are filled with
        // zeros.
        owner_.results.assign(c.results, std::vector<uint8_t>(224));
        const SSummaryInstrument instrument = NewestSummaryEnsemble(owner_, codec_.Get());
        const std::string xml = Utf8(*Build(ThreeTransects(), fixture::MetricUnits(), instrument));
        EXPECT_NE(xml.find(c.expected), std::string::npos) << xml;
    }
}

TEST_F(SummaryFile, ARealRecordingsEnsembleGivesItsFirmwareFrequencyBlankAndTemperature) {
    const auto recording = test::Recording("earth-600k-bt.000");
    if (!recording) GTEST_SKIP() << "the recordings are not here";
    const std::string bytes = fs::ReadFile(*recording).value_or("");
    ASSERT_GT(bytes.size(), 4u);
    // The file starts with an ensemble: 7F 7F, its length L, then L + 2 bytes in all.
    const size_t length = static_cast<uint8_t>(bytes[2]) | (static_cast<uint8_t>(bytes[3]) << 8);
    const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length + 2));
    const SSummaryInstrument instrument = DecodeSummaryEnsemble(first, *codec_.Get());
    const std::string xml = Utf8(*Build(ThreeTransects(), fixture::MetricUnits(), instrument));
    // What an independent reader found in the file's first ensemble.
    EXPECT_NE(xml.find("<Mean_Temperature_Q4HCH4Q>7.29</Mean_Temperature_Q4HCH4Q><Firmware>51.41</Firmware>"
                       "<Frequency>600</Frequency>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Blank_Q4HcmH4Q>88</Blank_Q4HcmH4Q>"), std::string::npos);
}

TEST_F(SummaryFile, ThePathIsCheckedWithTheOperatorAndItsFoldersMade) {
    struct Case {
        const char* what;
        const char16_t* path;
        bool existing;
        std::vector<int> answers;
        bool written;
        std::vector<std::u16string> boxes;  // the texts shown, in order
    };
    const std::u16string root =
        u"You have selected to store your data in a root directory.\nThis can cause data recording failures and is "
        u"NOT recommended!!\nDo you wish to proceed?";
    // Codes 22 and 20 are the system's EINVAL and ENOTDIR. In the last case no folder message
    // appears, so the obstacle comes to light only when the file is saved.
    const Case cases[] = {
        {"the card's root, No", u"\\Storage Card\\Summary File.xml", false, {ui::IDNO}, false, {root}},
        {"the card's root, Yes", u"\\Storage Card\\Summary File.xml", false, {ui::IDYES}, true, {root}},
        {"the device root, Yes", u"\\Summary File.xml", false, {ui::IDYES}, true, {root}},
        {"a folder below the card, made", u"\\Storage Card\\Data\\Summary File.xml", false, {}, true, {}},
        {"three levels, each made", u"\\Sites\\River\\2017\\S.xml", false, {}, true, {}},
        {"an old file kept", u"\\Sites\\Old.xml", true, {ui::IDNO}, false,
         {u"\\Sites\\Old.xml exits - do you want to replace the existing file?"}},
        {"an old file replaced", u"\\Sites\\Old.xml", true, {ui::IDYES}, true,
         {u"\\Sites\\Old.xml exits - do you want to replace the existing file?"}},
        {"a folder off the device", u"\\..\\S.xml", false, {}, false,
         {u"Error code: 22\nDirectory creation:\\..\nInvalid argument", u"CreateDirectory() failed."}},
        {"a file where a folder should be: the save says why", u"\\Plain\\S.xml", false, {}, false,
         {u"Attempt to save summary XML file \\Plain\\S.xml failed with error = 20.\nNot a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh root, so folders or files made by one case cannot spare the next
        // one a question or a step.
        velmora::test::TestRoot root(false);
        // Present in each case, but only the last path runs through it: a plain file where a
        // folder is needed.
        std::ofstream(root.path() / "Plain") << "a file";
        if (c.existing) {
            fsys::create_directories(root.path() / "Sites");
            std::ofstream(root.path() / "Sites" / "Old.xml") << "old";
        }
        ui::ScriptedMessageBoxes boxes(std::initializer_list<int>{});
        for (int a : c.answers) boxes.Push(a);
        const auto records = ThreeTransects();
        const bool written = WriteSummaryTo(c.path, resources_, 0, owner_, Pointers(records), fixture::MetricUnits(),
                                            codec_.Get());
        EXPECT_EQ(written, c.written);
        std::vector<std::u16string> texts;
        for (const auto& box : boxes.Seen()) texts.push_back(box.text);
        // The whole list is compared, so an extra box, a missing one or a different order fails as
        // well.
        EXPECT_EQ(texts, c.boxes);
        const fsys::path file = fs::MapDevicePath(c.path).path;
        if (c.written) {
            EXPECT_NE(fs::ReadFile(file).value_or("").find("<Transect_003>"), std::string::npos);
        } else if (c.existing) {
            // After a refusal the old content must still be there, not just a file of that name.
            EXPECT_EQ(fs::ReadFile(file), "old");
        }
        for (const auto& box : boxes.Seen()) {
            // Boxes about making the folder have a caption of their own; the root warning, the
            // question about replacing and the failed save share the other.
            const bool folder = box.text.starts_with(u"Error code") || box.text.starts_with(u"CreateDirectory");
            EXPECT_EQ(box.caption, folder ? u"Storage Error" : u"Save Summary XML File");
        }
    }
}

// A file size limit stands in for a full card: the save fails, says so, and the summary saved
// before stays whole.
TEST_F(SummaryFile, AFullCardIsReportedAndThePreviousFileStaysWhole) {
    const std::u16string path = u"\\My Documents\\Summary File.xml";
    // The first summary has the site block alone, so it is much shorter than the one with three
    // transects that is to replace it.
    const std::string before = Saved(*Build({}, fixture::MetricUnits(), Instrument()), path);
    ASSERT_FALSE(before.empty());
    const auto records = ThreeTransects();
    ui::ScriptedMessageBoxes boxes{ui::IDYES};  // replace the old file

    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with EFBIG, the 27 in the message below.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Sixteen bytes more than the old file leaves no room for three transects. Only the soft limit
    // is lowered, so the process can raise it again itself.
    small.rlim_cur = before.size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so nothing is asserted until it is lifted: an ASSERT
    // that returned here would leave it on for the tests that follow.
    const bool written =
        WriteSummaryTo(path, resources_, 0, owner_, Pointers(records), fixture::MetricUnits(), codec_.Get());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    const auto seen = boxes.Seen();
    // The first box is the question about replacing the file, answered Yes, and the second reports
    // the failure.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].text.starts_with(
        u"Attempt to save summary XML file \\My Documents\\Summary File.xml failed with error = 27.\n"))
        << text::ToUtf8(seen[1].text);
    EXPECT_EQ(seen[1].caption, u"Save Summary XML File");
    EXPECT_EQ(seen[1].icon, ui::MessageBoxIcon::Stop);
    EXPECT_EQ(fs::ReadFile(fs::MapDevicePath(path).path).value_or(""), before);
    // Nothing else is left in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fsys::directory_iterator(fs::MapDevicePath(u"\\My Documents").path))
        ++files;
    // A partly written file left beside the old summary would make this two.
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace velmora::pages
