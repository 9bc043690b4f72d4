// Notes in the measurement configuration and the transect's configuration copy they are saved to.
#include <gtest/gtest.h>

#include <filesystem>

#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

SYSTEMTIME At(int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = 2009;
    t.wMonth = 5;
    t.wDay = 3;
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    return t;
}

XmlDocument Measurement(std::u16string_view sections) {
    auto doc = xml::Document::Create();
    EXPECT_TRUE(doc->Load(std::u16string(u"<Configuration>") + std::u16string(sections) + u"</Configuration>"));
    return doc;
}

std::u16string Value(const XmlDocument& doc, std::u16string_view section, std::u16string_view key) {
    char16_t* value = nullptr;
    if (!GetXMLValue(section, key, &value, doc)) return u"<missing>";
    std::u16string text(value);
    CoTaskMemFree(value);
    return text;
}

// Noon is 12:05 PM and midnight 12:05 AM (not "12:05 AM" and "00:05 AM").
TEST(MeasurementNotes, TheTimeStampIsOnTheTwelveHourClock) {
    struct Case {
        int hour, minute;
        std::u16string_view expected;
    };
    for (const Case& c : {Case{12, 5, u"[05/03/2009 12:05 PM]\r\n"}, Case{0, 5, u"[05/03/2009 12:05 AM]\r\n"},
                          Case{13, 5, u"[05/03/2009 01:05 PM]\r\n"}, Case{11, 59, u"[05/03/2009 11:59 AM]\r\n"}}) {
        EXPECT_EQ(NoteTimeStamp(At(c.hour, c.minute)), c.expected) << c.hour << ":" << c.minute;
    }
}

TEST(MeasurementNotes, ANoteIsSavedToTheTransectsCopyOnlyWithATransectNumber) {
    test::TestRoot root(false);
    std::filesystem::create_directories(root.path() / "Data");
    const std::u16string recording =
        u"<Recording><Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>River_</Filename_Prefix>";

    auto doc = Measurement(recording + u"</Recording>");
    NoteOutcome outcome = AddMeasurementNote(doc, u"first", At(12, 5));
    EXPECT_EQ(outcome.saved, NoteSaved::kNotSaved);
    EXPECT_EQ(outcome.key, u"Note_0");
    EXPECT_EQ(Value(doc, u"Notes", u"Note_0"), u"[05/03/2009 12:05 PM]\r\nfirst");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "Data" / "River_000w.xml"));

    doc = Measurement(recording + u"<Current_Transect_Number>7</Current_Transect_Number></Recording>"
                                  u"<Notes><Note_0>a</Note_0><Note_2>c</Note_2></Notes>");
    outcome = AddMeasurementNote(doc, u"after a gap", At(9, 1));
    EXPECT_EQ(outcome.saved, NoteSaved::kSaved);
    EXPECT_EQ(outcome.key, u"Note_3");  // above the highest: Note_2 stays
    EXPECT_EQ(Value(doc, u"Notes", u"Note_2"), u"c");
    EXPECT_EQ(outcome.path, u"\\Data\\River_007w.xml");
    auto saved = xml::Document::Create();
    ASSERT_TRUE(saved->LoadFile(root.path() / "Data" / "River_007w.xml"));
    // The copy is the document (a line end reads back as a line feed, as XML reads it).
    std::u16string expected = doc->Xml();
    for (size_t at; (at = expected.find(u"\r\n")) != std::u16string::npos;) expected.erase(at, 1);
    EXPECT_EQ(saved->Xml(), expected);

    // Nothing loaded: no note.
    auto empty = xml::Document::Create();
    EXPECT_EQ(AddMeasurementNote(empty, u"x", At(1, 1)).saved, NoteSaved::kNotAdded);
    EXPECT_FALSE(empty->HasChildNodes());
}

// A copy whose save failed at the transect's end (a full card) is written by the measurement's next
// save once it can be; not while it still cannot, and never once the document moved on to another
// transect.
TEST(MeasurementNotes, ACopyThatIsBehindIsWrittenByTheNextSaveOfItsMeasurement) {
    test::TestRoot root(false);
    const auto data = root.path() / "Data";
    std::filesystem::create_directories(data);
    auto doc = Measurement(
        u"<Recording><Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Full"
        u"</Filename_Prefix><Current_Transect_Number>0</Current_Transect_Number></Recording>"
        u"<Edge_Estimates><End_Shore_Distance>3</End_Shore_Distance></Edge_Estimates>");
    const auto copy = data / "Full000w.xml";
    std::filesystem::create_directory(copy);  // a save there fails, as on a full card
    MarkCopyBehind(doc, u"\\Data\\Full000w.xml");
    EXPECT_FALSE(CatchUpCopy(doc));
    std::filesystem::remove(copy);  // room again
    ASSERT_TRUE(SetXMLValue(u"Notes", u"Note_0", u"the transect's note", doc));
    EXPECT_TRUE(CatchUpCopy(doc));
    auto saved = xml::Document::Create();
    ASSERT_TRUE(saved->LoadFile(copy));
    EXPECT_EQ(saved->Xml(), doc->Xml());
    // Written once: a later save leaves it alone.
    std::filesystem::remove(copy);
    EXPECT_TRUE(CatchUpCopy(doc));
    EXPECT_FALSE(std::filesystem::exists(copy));

    // A note that reaches the copy catches it up as well.
    MarkCopyBehind(doc, u"\\Data\\Full000w.xml");
    EXPECT_EQ(AddMeasurementNote(doc, u"room again", At(9, 0)).saved, NoteSaved::kSaved);
    std::filesystem::remove(copy);
    EXPECT_TRUE(CatchUpCopy(doc));
    EXPECT_FALSE(std::filesystem::exists(copy));

    // The next transect began: its settings are not the behind copy's, which is left as it is.
    MarkCopyBehind(doc, u"\\Data\\Full000w.xml");
    ASSERT_TRUE(SetXMLValue(u"Recording", u"Current_Transect_Number", u"1", doc));
    EXPECT_TRUE(CatchUpCopy(doc));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(data / "Full001w.xml"));
}

TEST(MeasurementNotes, AConfigurationCopyIsNamedByItsDocumentsPrefixANumberAndW) {
    struct Case {
        const char16_t* path;
        std::optional<std::u16string> documentPrefix;
        std::optional<int32_t> number;  // nothing: not a copy
    };
    const Case cases[] = {
        {u"\\Data\\River001w.xml", u"River", 1},
        {u"River_012W.XML", u"River_", 12},
        {u"\\Data\\001w.xml", u"", 1},
        {u"\\Data\\Bend123456789w.xml", u"Bend", 123456789},
        {u"\\Data\\Bend1234567890w.xml", u"Bend", std::nullopt},  // more than a number holds
        {u"\\Data\\River01w.xml", u"River", std::nullopt},        // fewer than three digits
        {u"\\Data\\River0a1w.xml", u"River", std::nullopt},
        {u"\\Data\\River001.xml", u"River", std::nullopt},
        {u"\\Data\\River001w.xml", std::nullopt, std::nullopt},   // the document names no prefix
        {u"\\Data\\River001w.xml", u"Lake", std::nullopt},
        {u"\\Data\\Riverw.xml", u"Riverw", std::nullopt},
        {u"\\Data\\w.xml", u"River", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        const auto copy = MeasurementCopyOf(c.path, c.documentPrefix);
        ASSERT_EQ(copy.has_value(), c.number.has_value());
        if (!copy) continue;
        EXPECT_EQ(copy->prefix, *c.documentPrefix);
        EXPECT_EQ(copy->number, *c.number);
    }
}

TEST(MeasurementNotes, FileNamesFromTheDocumentStayInsideTheDeviceRoot) {
    test::TestRoot root(false);
    struct Case {
        std::u16string_view folder, prefix;
        bool usable;
    };
    const Case cases[] = {
        {u"\\Data\\", u"River_", true},
        {u"\\Data", u"River_", true},  // a separator is put in
        {u"", u"", true},              // missing folder and prefix count as empty
        {u"\\Data\\", u"..", false},
        {u"\\Data\\", u"..\\..\\etc\\x", false},
        {u"\\Data\\", u"a/b", false},
        {u"\\Data\\", u"C:x", false},
        {u"\\..\\..\\", u"x", false},
        {u"/etc/", u"x", false},
    };
    const std::u16string fits(240, u'R');  // "\Data\", 240 and "003w.xml": 254 characters
    const std::u16string tooLong(241, u'R');
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({u"\\Data\\", fits, true});
    all.push_back({u"\\Data\\", tooLong, false});  // never made, rather than cut
    for (const Case& c : all) {
        const auto path = MeasurementConfigPath(c.folder, c.prefix, 3);
        EXPECT_EQ(path.has_value(), c.usable) << text::ToUtf8(c.folder) << " | " << text::ToUtf8(c.prefix);
        if (path) {
            const auto mapped = fs::MapDevicePath(*path);
            ASSERT_TRUE(mapped);
            EXPECT_EQ(mapped.path.string().rfind(root.path().string(), 0), 0u);
        }
    }
    EXPECT_EQ(MeasurementConfigPath(u"\\Data\\", u"River_", 3), u"\\Data\\River_003w.xml");
    EXPECT_FALSE(MeasurementConfigPath(u"\\Data\\", u"River_", -1));

    // A note in a document whose folder leads out of the root is kept, and not written anywhere.
    auto doc = Measurement(u"<Recording><Output_Directory>\\..\\..\\tmp\\</Output_Directory>"
                           u"<Filename_Prefix>x</Filename_Prefix><Current_Transect_Number>1</Current_Transect_Number>"
                           u"</Recording>");
    const NoteOutcome outcome = AddMeasurementNote(doc, u"note", At(10, 0));
    EXPECT_EQ(outcome.saved, NoteSaved::kUnsafePath);
    EXPECT_EQ(Value(doc, u"Notes", u"Note_0"), u"[05/03/2009 10:00 AM]\r\nnote");
}

}  // namespace
}  // namespace velmora::pages
