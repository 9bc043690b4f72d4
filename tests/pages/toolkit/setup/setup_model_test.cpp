// The Setup page's decisions without its window: the recording names a loaded configuration
// gives (prefix, data folder, next free number), Load, the reload at start-up, Factory Default,
// Save As with its questions, Change Settings and the compass, and what the other pages are told.
#include "pages/toolkit/setup/setup_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pages/toolkit/measurement/measurement_notes.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/pages/toolkit/fake_owner.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

namespace fsys = std::filesystem;
using ui::IDNO;
using ui::IDYES;

constexpr char kRiver[] =
    "<Configuration><Recording><Filename_Prefix>Old_</Filename_Prefix><Next_Transect_Number>3</Next_Transect_Number>"
    "</Recording><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.150</ADCP_Transducer_Depth_Q4HmH4Q>"
    "<Max_Stream_Depth_Q4HmH4Q>2.500</Max_Stream_Depth_Q4HmH4Q><Max_Stream_Velocity>1.200</Max_Stream_Velocity>"
    "<Magnetic_Variation_Q4HdegH4Q>-3.5</Magnetic_Variation_Q4HdegH4Q></Offsets>"
    "<Discharge><Shore_Pings_Avg>12</Shore_Pings_Avg></Discharge>"
    "<Fixed_Commands><WS50/><WN10/></Fixed_Commands><Commands><WS25/><WN20/><WM13/><WP1/></Commands>"
    "</Configuration>";

std::shared_ptr<ui::ResourceModule> FilledModule() {
    auto module = ui::ResourceModule::Register(u"SetupModelTest");
    AddSetupPageResources(*module);
    return module;
}

class SetupModel : public ::testing::Test {
protected:
    void SetUp() override {
        model_.SetOwner(&owner_, &sender_, 0);
        model_.SetStorageCheck([this](std::u16string_view path) {
            storageAsked_.emplace_back(path);
            return storageAnswer_;
        });
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }

    // Writes a file at a device path (its folders made).
    void Put(std::string_view devicePath, std::string_view bytes) {
        std::string relative(devicePath);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const fsys::path file = root_.path() / relative.substr(1);
        fsys::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::optional<std::u16string> Key(std::u16string_view section, std::u16string_view key) {
        return ConfigXml(owner_.document).Text(section, key);
    }
    std::u16string FolderBroadcast() {
        for (const auto& c : owner_.Calls())
            if (c.name == u"SetFolderPath") return c.text;
        return u"<none>";
    }

    test::TestRoot root_{false};
    std::shared_ptr<ui::ResourceModule> module_ = FilledModule();
    fixture::FakeOwner owner_;
    int sender_ = 0;
    CSetupModel model_{PageResources(module_), false};
    std::vector<std::u16string> storageAsked_;
    int storageAnswer_ = 1;
};

TEST(SetupPrefix, TheFileNameCutAfterItsLastUnderscore) {
    struct Case {
        const char16_t* path;
        const char16_t* prefix;
    };
    const Case cases[] = {
        {u"\\Storage Card\\Data\\River_003w.xml", u"River_"},
        {u"Bridge.xml", u"Bridge"},
        {u"\\Data\\_x.xml", u"_x"},  // an underscore at the first position does not cut
        {u"\\Data\\a_b_c.xml", u"a_b_"},
        {u"\\Data\\River_003w", u"River_"},
        {u"\\Data\\v1.2_x.xml", u"v1.2_"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrefixOfConfigName(c.path), c.prefix) << text::ToUtf8(c.path);
}

TEST_F(SetupModel, ALoadedCopyGivesItsPrefixFolderAndTheNextFreeNumber) {
    Put("\\Storage Card\\Data\\River_003w.xml", kRiver);
    Put("\\Storage Card\\Data\\River_003r.000", "ensembles");
    Put("\\Storage Card\\Data\\River_004r.000", "ensembles");
    Put("\\Storage Card\\Data\\River_005w.xml", "");  // empty: free
    model_.SetStorageCardAvailable(1);
    model_.SetStorageCardPath(u"\\Storage Card");
    model_.SetProductVersion(u"0.01");
    ui::ScriptedMessageBoxes boxes;

    ASSERT_TRUE(model_.LoadXML(u"\\Storage Card\\Data\\River_003w.xml"));
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), u"River_");
    EXPECT_EQ(Key(u"Recording", u"Output_Directory"), u"\\Storage Card\\Data\\");
    EXPECT_EQ(Key(u"Recording", u"Next_Transect_Number"), u"5");
    EXPECT_EQ(Key(u"Velmora", u"Version"), u"0.01");
    // The folder chosen with Load... is put to the storage check (which asks of memory-only storage
    // alone), on the card too.
    EXPECT_EQ(storageAsked_, std::vector<std::u16string>{u"\\Storage Card\\Data\\"});

    const SSetupSettings& s = model_.Settings();
    EXPECT_FLOAT_EQ(s.transducerDepth, 0.15f);
    EXPECT_FLOAT_EQ(s.maxDepth, 2.5f);
    EXPECT_FLOAT_EQ(s.maxVelocity, 1.2f);
    EXPECT_FLOAT_EQ(s.magneticVariation, -3.5f);
    EXPECT_EQ(s.shorePings, 12);
    EXPECT_FLOAT_EQ(s.cellSize, 0.25f);  // Commands before Fixed_Commands
    EXPECT_EQ(s.cells, 20);
    EXPECT_TRUE(model_.LowNoise());

    // The file is remembered for the next start before the pages hear of the new settings.
    EXPECT_EQ(owner_.Names(), (std::vector<std::u16string>{u"*SetFolderPath", u"RememberConfiguration",
                                                           u"*Settings Changed", u"*NumberOfCells",
                                                           u"*MaxStreamDepth", u"XmlLoadedFromSetup"}));
    const auto calls = owner_.Calls();
    EXPECT_EQ(calls[0].text, u"\\Storage Card\\Data\\");
    EXPECT_EQ(calls[0].size1, (calls[0].text.size() + 1) * 2);
    EXPECT_EQ(calls[3].data1, 20u);
    EXPECT_FLOAT_EQ(calls[4].number, 2.5f);
    EXPECT_EQ(model_.ConfigPath(), u"\\Storage Card\\Data\\River_003w.xml");
    EXPECT_EQ(model_.LastConfigPath(), u"\\Storage Card\\Data\\River_003w.xml");
    EXPECT_EQ(model_.FileLabel().text, u"\\Storage Card\\Data\\River_003w.xml");
    EXPECT_TRUE(model_.FileLabel().loaded && model_.FileLabel().path);
    EXPECT_TRUE(model_.ConfigurationLoaded());
}

TEST_F(SetupModel, TheDataFolderFollowsTheCardTheStorageAnswerAndThePersonalFolder) {
    struct Case {
        const char* what;
        bool card;
        const char* file;  // loaded; empty: the factory default
        int storageAnswer;
        const char16_t* folder;  // nullptr: stopped
    };
    const Case cases[] = {
        {"card, factory default", true, "", 1, u"\\Storage Card\\Quellin Instruments\\Project Files"},
        {"card, a file on the card", true, "\\Storage Card\\Data\\a_1w.xml", 1, u"\\Storage Card\\Data"},
        {"card, a file elsewhere kept", true, "\\Temp\\a_1w.xml", 1, u"\\Temp"},
        {"card, a file elsewhere declined", true, "\\Temp\\a_1w.xml", 0, nullptr},
        {"no card, factory default", false, "", 1, u"\\My Documents\\Quellin Instruments\\Project Files"},
        {"no card, a file", false, "\\Site\\Bridge.xml", 1, u"\\Site"},
    };
    const std::string setup = std::string("<TAVO><Defaults><Application>") + kRiver + "</Application></Defaults></TAVO>";
    Put("\\Windows\\TAVO_CE_Setup.xml", setup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSetupModel model(PageResources(module_), false);
        model.SetOwner(&owner_, &sender_, 0);
        bool asked = false;
        model.SetStorageCheck([&](std::u16string_view) {
            asked = true;
            return c.storageAnswer;
        });
        model.SetStorageCardAvailable(c.card ? 1 : 0);
        model.SetStorageCardPath(u"\\Storage Card");
        owner_.Clear();
        ui::ScriptedMessageBoxes boxes;
        const std::string file = c.file;
        if (file.empty()) {
            model.LoadFactoryDefaults(u"\\Windows\\TAVO_CE_Setup.xml");
        } else {
            Put(file, kRiver);
            model.LoadXML(text::FromUtf8(file));
        }
        // Every folder chosen with Load... is put to the storage check, which asks of memory-only
        // storage alone; the factory default's folder is not chosen.
        EXPECT_EQ(asked, !file.empty());
        if (!c.folder) {
            EXPECT_EQ(FolderBroadcast(), u"<none>");
            EXPECT_EQ(Key(u"Recording", u"Output_Directory"), u"\\Temp\\");  // from the file's own name only
            EXPECT_FALSE(Key(u"Velmora", u"Version"));
            continue;
        }
        EXPECT_EQ(FolderBroadcast(), std::u16string(c.folder) + u"\\");
        EXPECT_EQ(Key(u"Recording", u"Output_Directory"), std::u16string(c.folder) + u"\\");
        EXPECT_TRUE(fsys::is_directory(fs::MapDevicePath(c.folder).path));
    }
}

TEST_F(SetupModel, AFolderThatCannotBeMadeIsReportedTwiceAndStops) {
    Put("\\Site", "a file where the folder should be");
    owner_.document->Load(text::FromUtf8(kRiver));
    ConfigXml config(owner_.document);
    config.SetText(u"Recording", u"Output_Directory", u"\\Site\\Sub\\");
    CSetupModel wizard(PageResources(module_), true);  // the section-by-section build reads the folder from the file
    wizard.SetOwner(&owner_, &sender_, 0);
    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(wizard.ReadSettingsFromXml(config, {}));
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, u"Error code: 20\nDirectory creation:\\Site\\Sub\nNot a directory");
    EXPECT_EQ(seen[0].caption, u"Error");
    EXPECT_EQ(seen[1].text, u"CreateDirectory() failed.");
    EXPECT_EQ(seen[1].caption, u"Storage Error");
    EXPECT_EQ(FolderBroadcast(), u"<none>");
}

// A transect's configuration copy, loaded again (by a replay of its raw data file, or by the
// operator), gives back its measurement: the prefix and the number its name was made of, so that a
// note goes into that copy and the next transect takes the next number after it. A configuration
// the operator saved under a name of his own keeps the name's prefix.
TEST_F(SetupModel, ALoadedMeasurementCopyGivesBackItsPrefixAndNumber) {
    struct Case {
        const char* file;
        const char16_t* documentPrefix;  // what the file's own Recording/Filename_Prefix holds
        const char16_t* prefix;
        std::optional<std::u16string> current;
        const char16_t* next;
    };
    const Case cases[] = {
        {"\\Data\\River001w.xml", u"River", u"River", u"1", u"2"},
        {"\\Data\\River_003w.xml", u"River_", u"River_", u"3", u"2"},
        {"\\Data\\Site2005w.xml", u"Site2", u"Site2", u"5", u"1"},  // a prefix that ends in a digit
        {"\\Data\\Bend1234w.xml", u"Bend", u"Bend", u"1234", u"1"},
        // Saved by Save As under a name of its own: not a copy.
        {"\\Data\\Bridge001w.xml", u"Bridge001w", u"Bridge001w", std::nullopt, u"1"},
        // A file whose document names another prefix: the name's own.
        {"\\Data\\Lake007w.xml", u"Pond", u"Lake007w", std::nullopt, u"1"},
    };
    Put("\\Data\\River001r.000", "ensembles");
    Put("\\Data\\River_001r.000", "ensembles");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ConfigXml file(xml::Document::Create());
        ASSERT_TRUE(file.Document()->Load(text::FromUtf8(kRiver)));
        file.SetText(u"Recording", u"Filename_Prefix", c.documentPrefix);
        file.SetText(u"Recording", u"Next_Transect_Number", u"1");
        Put(c.file, text::ToUtf8(file.Document()->Xml()));
        ASSERT_TRUE(model_.LoadXML(text::FromUtf8(c.file)));
        EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), c.prefix);
        EXPECT_EQ(Key(u"Recording", u"Current_Transect_Number"), c.current);
        EXPECT_EQ(Key(u"Recording", u"Next_Transect_Number"), c.next);
        EXPECT_EQ(Key(u"Recording", u"Output_Directory"), u"\\Data\\");
    }

    // A note after loading a copy goes into that copy, and no file of a made-up name appears.
    ASSERT_TRUE(model_.LoadXML(u"\\Data\\River001w.xml"));
    const NoteOutcome note = AddMeasurementNote(owner_.document, u"Checked after the replay", SYSTEMTIME{});
    EXPECT_EQ(note.saved, NoteSaved::kSaved);
    EXPECT_EQ(note.path, u"\\Data\\River001w.xml");
    const auto saved = fs::ReadFile(root_.path() / "Data" / "River001w.xml");
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("Checked after the replay"), std::string::npos);
    EXPECT_FALSE(fsys::exists(root_.path() / "Data" / "River001w001w.xml"));

    // The section-by-section build keeps the document's prefix and takes the copy's number.
    CSetupModel wizard(PageResources(module_), true);
    wizard.SetOwner(&owner_, &sender_, 0);
    ConfigXml config(owner_.document);
    config.SetText(u"Recording", u"Filename_Prefix", u"Weir_");
    config.SetText(u"Recording", u"Current_Transect_Number", u"0");
    EXPECT_TRUE(wizard.ReadSettingsFromXml(config, u"\\Data\\Weir_007w.xml"));
    EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), u"Weir_");
    EXPECT_EQ(Key(u"Recording", u"Current_Transect_Number"), u"7");
}

TEST_F(SetupModel, AFolderReadFromAFileStaysOnTheDevice) {
    owner_.document->Load(text::FromUtf8(kRiver));
    ConfigXml config(owner_.document);
    config.SetText(u"Recording", u"Output_Directory", u"\\..\\..\\escaped\\");
    CSetupModel wizard(PageResources(module_), true);
    wizard.SetOwner(&owner_, &sender_, 0);
    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(wizard.ReadSettingsFromXml(config, {}));
    EXPECT_EQ(boxes.Seen().size(), 2u);
    EXPECT_FALSE(fsys::exists(root_.path().parent_path() / "escaped"));
    EXPECT_FALSE(fsys::exists(root_.path().parent_path().parent_path() / "escaped"));
}

TEST_F(SetupModel, TheSectionBuildTellsThePrefixAndKeepsItsPathsFromTheFile) {
    Put("\\Sites\\Weir\\Weir_001w.xml", "");
    owner_.document->Load(text::FromUtf8(kRiver));
    ConfigXml config(owner_.document);
    config.SetText(u"Recording", u"Output_Directory", u"\\Sites\\Weir\\");
    config.SetText(u"Recording", u"Filename_Prefix", u"Weir_");
    CSetupModel wizard(PageResources(module_), true);
    wizard.SetOwner(&owner_, &sender_, 0);
    EXPECT_TRUE(wizard.ReadSettingsFromXml(config, {}));
    EXPECT_EQ(wizard.ConfigPath(), u"\\Sites\\Weir\\");
    EXPECT_EQ(owner_.Names(), (std::vector<std::u16string>{u"*SetFolderPath", u"*SetFileNamePrefix"}));
    EXPECT_EQ(owner_.Calls()[1].text, u"Weir_");
    EXPECT_EQ(owner_.Calls()[1].size1, 5u);
    EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), u"Weir_");  // not derived from a name
    EXPECT_EQ(wizard.Settings().shorePings, 0);                  // nor is the edge count read
}

TEST_F(SetupModel, AFailedLoadKeepsTheConfigurationInUseAndItsName) {
    Put("\\Data\\Good_1w.xml", kRiver);
    Put("\\Data\\Broken.xml", "<Configuration><Offsets>");
    ui::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(model_.LoadXML(u"\\Data\\Good_1w.xml"));
    ConfigXml(owner_.document).SetText(u"Offsets", u"Max_Stream_Depth_Q4HmH4Q", u"4.000");  // not saved yet
    const std::u16string before = owner_.document->Xml();
    owner_.Clear();

    EXPECT_FALSE(model_.LoadXML(u"\\Data\\Broken.xml"));
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].text.starts_with(u"LoadXML() Failed on \\Data\\Broken.xml")) << text::ToUtf8(seen[0].text);
    EXPECT_EQ(seen[0].caption, u"Error");
    EXPECT_EQ(seen[0].icon, ui::MessageBoxIcon::Exclamation);
    EXPECT_EQ(owner_.document->Xml(), before);
    EXPECT_EQ(model_.ConfigPath(), u"\\Data\\Good_1w.xml");
    EXPECT_EQ(model_.LastConfigPath(), u"\\Data\\Good_1w.xml");
    EXPECT_TRUE(owner_.Names().empty());
}

// A file Load... cannot use is named once and what happened to it is said: where the XML goes
// wrong, the system's reason a file cannot be read, a summary (well-formed, but no configuration)
// refused as what it is. The Setup page goes on naming the configuration in use.
TEST_F(SetupModel, AFailedLoadNamesTheFileOnceAndSaysWhatHappened) {
    Put("\\Data\\Good_1w.xml", kRiver);
    Put("\\Data\\Broken.xml", "<Configuration>\n<Offsets>");
    Put("\\Data\\Summary File.xml", "<Summary><Transect Name=\"River_000\"/></Summary>");
    fsys::create_directories(root_.path() / "Data" / "Folder.xml");
    const struct {
        const char16_t* path;
        const char16_t* said;
    } cases[] = {
        {u"\\Data\\Broken.xml",
         u"LoadXML() Failed on \\Data\\Broken.xml\nLine 2, column 9: End tag does not match its start tag, or an "
         u"element is not closed."},
        {u"\\Data\\Missing.xml",
         u"LoadXML() Failed on \\Data\\Missing.xml\nCannot open the file: No such file or directory."},
        {u"\\Data\\Folder.xml", u"LoadXML() Failed on \\Data\\Folder.xml\nA folder, not a file."},
        {u"\\Data\\Summary File.xml",
         u"LoadXML() Failed on \\Data\\Summary File.xml\nThe file is not a measurement configuration: its top "
         u"element is <Summary>, a configuration's is <Configuration>."},
    };
    ui::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(model_.LoadXML(u"\\Data\\Good_1w.xml"));
    const std::u16string inUse = owner_.document->Xml();
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        const size_t before = boxes.Seen().size();
        EXPECT_FALSE(model_.LoadXML(c.path));
        ASSERT_EQ(boxes.Seen().size(), before + 1);
        const std::u16string told = boxes.Seen().back().text;
        EXPECT_EQ(told.rfind(c.said, 0), 0u) << text::ToUtf8(told);
        EXPECT_EQ(told.find(c.path), told.rfind(c.path)) << "the file named twice: " << text::ToUtf8(told);
        EXPECT_EQ(model_.FileLabel().text, u"\\Data\\Good_1w.xml");
        EXPECT_EQ(owner_.document->Xml(), inUse);
    }
}

// The remembered configuration gone or damaged while the program was closed: the start shows no
// box, but the error log says which file and why, and the path is forgotten.
TEST_F(SetupModel, AReloadThatFailsShowsNoBoxTellsTheErrorLogAndForgetsThePath) {
    Put("\\Data\\Good_1w.xml", kRiver);
    Put("\\Data\\Empty.xml", "");
    Put("\\Data\\Cut.xml", std::string(kRiver).substr(0, 40));
    struct Case {
        std::u16string_view path;
        std::u16string why;
    } cases[] = {
        {u"\\Data\\Gone.xml", u"No such file or directory"},
        {u"\\Data\\Empty.xml", u"The text holds no root element"},
        {u"\\Data\\Cut.xml", u"Line 1, column 40: Malformed start tag"},
    };
    velmora::test::FakeErrorManager errors;
    ui::ScriptedMessageBoxes boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        errors.Clear();
        EXPECT_EQ(model_.LoadLastXML(u"\\Data\\Good_1w.xml"), 1);
        EXPECT_EQ(owner_.Names().back(), u"*MaxStreamDepth");  // no "XmlLoadedFromSetup" on a reload
        EXPECT_EQ(model_.LoadLastXML(c.path), 0);
        EXPECT_TRUE(boxes.Seen().empty());
        EXPECT_EQ(model_.ConfigPath(), u"");
        EXPECT_EQ(model_.LastConfigPath(), u"");
        const auto reports = errors.Reports();
        ASSERT_EQ(reports.size(), 1u);
        const std::u16string& told = reports[0].message;
        EXPECT_EQ(told.rfind(u"the remembered configuration " + std::u16string(c.path) + u" could not be loaded (", 0),
                  0u)
            << text::ToUtf8(told);
        EXPECT_NE(told.find(c.why), std::u16string::npos) << text::ToUtf8(told);
        EXPECT_TRUE(told.ends_with(u"): the program goes on without it and no longer remembers it")) << text::ToUtf8(told);
        EXPECT_EQ(reports[0].type, ULONG(velmora::framework::kTypeFile));
    }
}

// A replay's reload puts the replayed measurement's copy in use (or, when it does not load, no
// file), and leaves the file the next start reloads as it was: the site's.
TEST_F(SetupModel, AReplaysReloadLeavesTheFileTheNextStartReloads) {
    Put("\\Data\\Site.xml", kRiver);
    Put("\\Data\\Site007w.xml", kRiver);
    ui::ScriptedMessageBoxes boxes;
    ASSERT_EQ(model_.LoadLastXML(u"\\Data\\Site.xml"), 1);
    const struct {
        const char16_t* replayed;
        int loaded;
        const char16_t* inUse;
    } cases[] = {
        {u"\\Data\\Site007w.xml", 1, u"\\Data\\Site007w.xml"},
        {u"\\Data\\Gone007w.xml", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.replayed));
        EXPECT_EQ(model_.LoadLastXML(c.replayed, NextStart::kUnchanged), c.loaded);
        EXPECT_EQ(model_.ConfigPath(), c.inUse);
        EXPECT_EQ(model_.LastConfigPath(), u"\\Data\\Site.xml");
    }
    EXPECT_TRUE(boxes.Seen().empty());
}

// Factory Default, then Save As cancelled: the name the dialog proposed is not a file, and the
// file the next start reloads stays the one last loaded.
TEST_F(SetupModel, FactoryDefaultThenACancelledSaveAsKeepsTheLastConfigurationPath) {
    Put("\\Data\\Good_1w.xml", kRiver);
    Put("\\Windows\\TAVO_CE_Setup.xml",
        std::string("<TAVO><Defaults><Application>") + kRiver + "</Application></Defaults></TAVO>");
    ui::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(model_.LoadXML(u"\\Data\\Good_1w.xml"));
    ASSERT_TRUE(model_.LoadFactoryDefaults(u"\\Windows\\TAVO_CE_Setup.xml"));
    EXPECT_EQ(model_.FileLabel().text, u"Factory Defaults Loaded");
    EXPECT_FALSE(model_.FileLabel().path);
    EXPECT_EQ(model_.SaveAsProposal(), u"FACTORY-DEFAULT_");
    // The operator cancels the dialog: nothing is saved.
    EXPECT_EQ(model_.ConfigPath(), u"");
    EXPECT_EQ(model_.LastConfigPath(), u"\\Data\\Good_1w.xml");
    EXPECT_EQ(model_.SaveAsProposal(), u"FACTORY-DEFAULT_");
    // So the next start reloads what it names.
    CSetupModel next(PageResources(module_), false);
    next.SetOwner(&owner_, &sender_, 0);
    EXPECT_EQ(next.LoadLastXML(model_.LastConfigPath()), 1);
}

TEST_F(SetupModel, SaveAsAsksAboutRootsStorageAndOldFilesThenSavesTheRecordingNames) {
    struct Case {
        const char* what;
        const char16_t* chosen;
        const char* existing;  // a file already there, or nullptr
        std::vector<int> answers;
        int storageAnswer;
        std::vector<std::u16string> questions;  // the boxes' captions in order
        const char16_t* saved;                  // nullptr: nothing saved
        const char16_t* prefix;
        const char16_t* folder;
    };
    const std::u16string save = u"Save Configuration XML File";
    const Case cases[] = {
        {"into the card's root, Yes", u"\\Storage Card\\Site1", nullptr, {IDYES}, 1, {save},
         u"\\Storage Card\\Site1.xml", u"Site1", u"\\Storage Card\\"},
        {"into the card's root, No", u"\\Storage Card\\Site1", nullptr, {IDNO}, 1, {save}, nullptr, nullptr, nullptr},
        {"a folder made for it, any case of .xml kept", u"\\Storage Card\\New\\Deep\\River_007w.XML", nullptr, {}, 1,
         {}, u"\\Storage Card\\New\\Deep\\River_007w.XML", u"River_007w", u"\\Storage Card\\New\\Deep\\"},
        {"replacing a file, Yes", u"\\Storage Card\\Data\\Old", "old", {IDYES}, 1, {save},
         u"\\Storage Card\\Data\\Old.xml", u"Old", u"\\Storage Card\\Data\\"},
        {"replacing a file, No", u"\\Storage Card\\Data\\Old", "old", {IDNO}, 1, {save}, nullptr, nullptr, nullptr},
        {"off the card, declined", u"\\Temp\\S.xml", nullptr, {}, 0, {}, nullptr, nullptr, nullptr},
        {"off the card, kept", u"\\Temp\\S.xml", nullptr, {}, 1, {}, u"\\Temp\\S.xml", u"S", u"\\Temp\\"},
        // A card that keeps its files only in memory is warned of as any other such folder.
        {"on the card, declined", u"\\Storage Card\\Data\\S.xml", nullptr, {}, 0, {}, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestRoot root(false);
        owner_.document->Load(text::FromUtf8(kRiver));
        owner_.Clear();
        CSetupModel model(PageResources(module_), false);
        model.SetOwner(&owner_, &sender_, 0);
        model.SetStorageCardPath(u"\\Storage Card");
        bool storageAsked = false;
        model.SetStorageCheck([&](std::u16string_view) {
            storageAsked = true;
            return c.storageAnswer;
        });
        if (c.existing) {
            const fsys::path old = fs::MapDevicePath(u"\\Storage Card\\Data\\Old.xml").path;
            fsys::create_directories(old.parent_path());
            std::ofstream(old) << c.existing;
        }
        ui::ScriptedMessageBoxes boxes(std::initializer_list<int>{});
        for (int a : c.answers) boxes.Push(a);

        const bool done = model.OnSaveAs(c.chosen);
        EXPECT_EQ(done, c.saved != nullptr);
        std::vector<std::u16string> captions;
        for (const auto& box : boxes.Seen()) captions.push_back(box.caption);
        EXPECT_EQ(captions, c.questions);
        // Every chosen folder is put to the storage check (which asks of memory-only storage alone).
        EXPECT_TRUE(storageAsked);
        if (!c.saved) {
            EXPECT_EQ(model.ConfigPath(), u"");
            EXPECT_TRUE(owner_.Names().empty());
            if (c.existing) {
                EXPECT_EQ(fs::ReadFile(fs::MapDevicePath(u"\\Storage Card\\Data\\Old.xml").path), "old");
            }
            continue;
        }
        EXPECT_EQ(model.ConfigPath(), c.saved);
        EXPECT_EQ(model.LastConfigPath(), c.saved);
        const auto back = xml::Document::Create();
        ASSERT_TRUE(back->LoadFile(fs::MapDevicePath(c.saved).path));
        ConfigXml file(back);
        EXPECT_EQ(file.Text(u"Recording", u"Filename_Prefix"), c.prefix);
        EXPECT_EQ(file.Text(u"Recording", u"Output_Directory"), c.folder);
        EXPECT_EQ(file.Text(u"Recording", u"Next_Transect_Number"), u"0");
        EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), c.prefix);  // and the document in memory too
        // Remembered for the next start as soon as the file is saved, before the pages take it up.
        EXPECT_EQ(owner_.Names(), (std::vector<std::u16string>{u"RememberConfiguration", u"*SetFolderPath",
                                                               u"*Settings Changed", u"*NumberOfCells",
                                                               u"XmlLoadedFromSetup"}));
        EXPECT_EQ(FolderBroadcast(), c.folder);
    }
}

TEST_F(SetupModel, AFailedSaveSaysWhyAndPutsTheRecordingNamesBack) {
    owner_.document->Load(text::FromUtf8(kRiver));
    fsys::create_directories(root_.path() / "Data" / "Taken.xml");  // a folder where the file would go
    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(model_.OnSaveAs(u"\\Data\\Taken.xml"));
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              u"Attempt to save configuration XML file \\Data\\Taken.xml failed with error = 21.\nIs a directory");
    EXPECT_EQ(seen[0].caption, u"Save Configuration XML File");
    EXPECT_EQ(seen[0].icon, ui::MessageBoxIcon::Stop);
    EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), u"Old_");
    EXPECT_EQ(Key(u"Recording", u"Next_Transect_Number"), u"3");
    EXPECT_FALSE(Key(u"Recording", u"Output_Directory"));  // it had none
    EXPECT_EQ(model_.ConfigPath(), u"");
}

// A name whose transect files could not be made where it is chosen is refused with the reason
// before anything is made: 240 characters in a new folder make a raw data file's path too long for
// the file port, 250 make its name too long for the storage. Nothing is saved or made.
TEST_F(SetupModel, SaveAsRefusesANameWhoseTransectFilesCannotBeMadeThere) {
    struct Case {
        const char* what;
        std::u16string chosen;
        const char16_t* reason;
        const char16_t* advice = u"Please choose a shorter name";
    };
    const Case cases[] = {
        // A path typed as the name (the dialog puts its folder before it).
        {"an absolute path", u"\\My Documents\\/tmp/New/river.xml", u"The name \"/tmp/New/river\" is not a file name",
         u"Please choose a name without them"},
        {"a drive and folder", u"\\My Documents\\C:New", u"The name \"C:New\" is not a file name",
         u"Please choose a name without them"},
        {"240 characters", u"\\My Documents\\New\\" + std::u16string(240, u'a'),
         u"the path of a measurement file would have 266 characters, and it may have at most 254"},
        {"250 characters", u"\\My Documents\\New\\" + std::u16string(250, u'b') + u".xml",
         u"the path of a measurement file would have 276 characters"},
        {"a multi-byte name of 130 letters", u"\\D\\" + std::u16string(130, u'\u00e9'),
         u"a measurement file's name would be 268 bytes long, and this storage takes names of at most 255 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner_.document->Load(text::FromUtf8(kRiver));
        owner_.Clear();
        ui::ScriptedMessageBoxes boxes;
        EXPECT_FALSE(model_.OnSaveAs(c.chosen));
        const auto seen = boxes.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen[0].text.find(c.reason), std::u16string::npos) << text::ToUtf8(seen[0].text);
        EXPECT_NE(seen[0].text.find(c.advice), std::u16string::npos) << text::ToUtf8(seen[0].text);
        EXPECT_EQ(seen[0].caption, u"Save Configuration XML File");
        EXPECT_EQ(seen[0].icon, ui::MessageBoxIcon::Stop);
        EXPECT_EQ(model_.ConfigPath(), u"");
        EXPECT_EQ(model_.LastConfigPath(), u"");
        EXPECT_TRUE(owner_.Names().empty());
        EXPECT_EQ(Key(u"Recording", u"Filename_Prefix"), u"Old_");
    }
    // Neither a folder nor a file was made.
    EXPECT_FALSE(fsys::exists(root_.path() / "My Documents" / "New"));
    EXPECT_FALSE(fsys::exists(root_.path() / "My Documents" / "tmp"));
    EXPECT_FALSE(fsys::exists(root_.path() / "D"));
    // The longest name that fits is taken.
    ui::ScriptedMessageBoxes none;
    const std::u16string longest = u"\\My Documents\\" + std::u16string(232, u'c') + u".xml";
    EXPECT_TRUE(model_.OnSaveAs(longest));
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(model_.LastConfigPath(), longest);
}

TEST_F(SetupModel, ChangeSettingsWritesWhatChangedAndTellsThePages) {
    owner_.document->Load(text::FromUtf8(kRiver));
    ConfigXml config(owner_.document);
    model_.ReadSettingsFromXml(config, {});
    S_UNITS units{};
    EXPECT_FALSE(model_.ChangeSettingsFields(units)) << "nothing before the units are set";
    InitDefaultUnits(&units);
    auto fields = model_.ChangeSettingsFields(units);
    ASSERT_TRUE(fields);
    EXPECT_EQ(model_.Limits().maxCells, 30);
    EXPECT_FLOAT_EQ(fields->maxDepth, 2.5f);
    EXPECT_EQ(fields->edgeEnsembles, 12);
    owner_.Clear();
    fields->maxDepth = 3.0f;
    fields->cells = 25;
    model_.OnChangeSettings(*fields, false, units);
    EXPECT_EQ(config.Text(u"Offsets", u"Max_Stream_Depth_Q4HmH4Q"), u"3.000");
    EXPECT_EQ(config.KeyNames(u"Commands"), (std::vector<std::u16string>{u"WS25", u"WN25", u"WM12", u"WP6"}));
    EXPECT_EQ(owner_.Names(), (std::vector<std::u16string>{u"*Settings Changed", u"*NumberOfCells",
                                                           u"*MaxStreamDepth", u"XmlLoadedFromSetup"}));
    EXPECT_EQ(owner_.Calls()[1].data1, 25u);
    EXPECT_FLOAT_EQ(owner_.Calls()[2].number, 3.0f);
    const SSetupValues v = model_.Values(units, false);
    EXPECT_EQ(v.maxDepth, u"3.000 ");
    EXPECT_EQ(v.cells, u"25");
    EXPECT_EQ(v.maxDepthCaption, u"Max. Depth [m]");
    EXPECT_EQ(v.cellsCaption, u"# of Depth Cells");
}

TEST_F(SetupModel, ValueBoxesInTheUnitsWithTwoDecimalsForFeetOnARepaint) {
    owner_.document->Load(text::FromUtf8(kRiver));
    ConfigXml config(owner_.document);
    model_.ReadSettingsFromXml(config, {});
    S_UNITS feet{};
    SetRecordText(feet.Units[eUNIT_LENGTH].Abbreviation, u"ft");
    feet.Units[eUNIT_LENGTH].Factor = 3.280839895013123;
    struct Case {
        bool current;
        const char16_t *cell, *transducer, *depth;
    };
    const Case cases[] = {{false, u"0.82 ", u"0.492 ", u"8.202 "}, {true, u"0.82 ", u"0.49 ", u"8.20 "}};
    for (const Case& c : cases) {
        const SSetupValues v = model_.Values(feet, c.current);
        EXPECT_EQ(v.cellSize, c.cell);
        EXPECT_EQ(v.transducerDepth, c.transducer);
        EXPECT_EQ(v.maxDepth, c.depth);
        EXPECT_EQ(v.cellSizeCaption, u"Cell Size [ft]");
    }
}

TEST_F(SetupModel, TheCompassChoiceIsToldToTheControlAndThePagesInOrder) {
    model_.OnCompass(false);
    EXPECT_EQ(model_.CompassText(), u"Ignore");
    EXPECT_EQ(owner_.Names(), (std::vector<std::u16string>{u"Change Compass", u"*Change Compass", u"Clear Memory",
                                                           u"*Clear Screen", u"ClearHistory"}));
    EXPECT_EQ(owner_.Calls()[0].size1, 1u);
    EXPECT_EQ(owner_.Calls()[0].data1, 0u);
    owner_.Clear();
    model_.OnCompass(true);
    EXPECT_EQ(model_.CompassText(), u"Use");
    EXPECT_EQ(owner_.Calls()[1].data1, 1u);
}

TEST_F(SetupModel, RemainingSpaceWhereTheConfigurationLives) {
    const auto space = model_.RemainingSpace();
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->ends_with(u" MB"));
    const auto free = fs::FreeSpace(root_.path());
    ASSERT_TRUE(free);
    // Other programs write meanwhile: the same within a few megabytes.
    EXPECT_NEAR(text::ToDouble(*space), static_cast<double>(*free) / 1048576.0, 64.0);
    const size_t dot = space->find(u'.');
    ASSERT_NE(dot, std::u16string::npos);
    EXPECT_EQ(space->size() - dot, 6u) << "two decimals and \" MB\"";
}

}  // namespace
}  // namespace velmora::pages
