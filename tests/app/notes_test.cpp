// Operator notes: time stamps, the next free note number, the measurement file's name and where it
// may be written, and the "Edit Notes" command on the application manager's document.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/notes.h"
#include "app/strings.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/ui/message_box.h"
#include "tests/app/fakes.h"
#include "tests/support/test_support.h"

namespace velmora::app {
namespace {

// Fills the date, hour and minute only; the value-initialised rest (seconds, milliseconds, day of
// the week) stays zero. The casts narrow to the 16-bit fields without a range check, so callers
// must pass a real date.
SYSTEMTIME At(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    return t;
}

// Wraps the sections in the one root element a document needs. The check is EXPECT, not ASSERT,
// because ASSERT returns without a value and cannot stand in a function that returns one; a
// malformed fragment therefore fails the test but still yields the document.
XmlDocument Measurement(std::u16string_view sections) {
    auto doc = xml::Document::Create();
    EXPECT_TRUE(doc->Load(std::u16string(u"<Configuration>") + std::u16string(sections) + u"</Configuration>"));
    return doc;
}

// Returns a marker instead of empty text for an absent key, so a test can tell a missing note from
// an empty one. The value arrives in a buffer the caller owns: it is copied first and then
// released with CoTaskMemFree.
std::u16string KeyText(const XmlDocument& doc, std::u16string_view section, std::u16string_view key) {
    char16_t* value = nullptr;
    if (!pages::GetXMLValue(section, key, &value, doc)) return u"<missing>";
    std::u16string text(value);
    CoTaskMemFree(value);
    return text;
}

TEST(NoteTimeStamp, TwelveHourClockWithDayHalf) {
    struct Case {
        int hour, minute;
        std::u16string_view expected;
    };
    // The rows sit on both sides of the turns of a twelve-hour clock: hour 0 reads 12 AM, 11 stays
    // AM, 12 reads 12 PM and 15 becomes 03, zero-padded. The month comes before the day, so 3 May
    // is 05/03.
    for (const Case& c : {Case{0, 5, u"[05/03/2009 12:05 AM]\r\n"}, Case{11, 59, u"[05/03/2009 11:59 AM]\r\n"},
                          Case{12, 30, u"[05/03/2009 12:30 PM]\r\n"}, Case{15, 7, u"[05/03/2009 03:07 PM]\r\n"}}) {
        EXPECT_EQ(NoteTimeStamp(At(2009, 5, 3, c.hour, c.minute)), c.expected) << c.hour << ":" << c.minute;
    }
}

// Two notes numbered 0 and 2 tell counting from looking for the highest: a count would give 2 and
// replace "third", while the highest plus one gives 3.
TEST(Notes, ANoteTakesTheNumberAboveTheHighestSoAGapOverwritesNothing) {
    test::TestRoot root(false);
    std::filesystem::create_directories(root.path() / "Data");
    auto doc = Measurement(
        u"<Recording><Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix></Recording>"
        u"<Notes><Note_0>first</Note_0><Note_2>third</Note_2></Notes>");
    const Notes before = ReadNotes(doc);
    ASSERT_EQ(before.entries.size(), 2u);
    EXPECT_EQ(before.nextNumber, 3);
    // Every note is followed by a blank line, the last one too.
    EXPECT_EQ(PreviousNotesText(before), u"first\r\n\r\nthird\r\n\r\n");

    // The time is passed in, so the stamp in the stored text is fixed: the stamp's own line end
    // separates it from what was typed.
    const auto result = AddNote(doc, u"water rising", At(2009, 5, 3, 15, 7));
    EXPECT_EQ(result.outcome, NoteOutcome::kSaved);
    EXPECT_EQ(result.key, u"Note_3");
    EXPECT_EQ(KeyText(doc, u"Notes", u"Note_2"), u"third");
    EXPECT_EQ(KeyText(doc, u"Notes", u"Note_3"), u"[05/03/2009 03:07 PM]\r\nwater rising");

    // The file holds the document with the new note.
    auto saved = xml::Document::Create();
    // Without a transect number the name is the prefix and the extension alone. Under XML's
    // line-end rule a raw \r\n is read as \n, so the comparison below also fails if the carriage
    // return is written unescaped.
    ASSERT_TRUE(saved->LoadFile(root.path() / "Data" / "Site_.xml"));
    // The file keeps the note's carriage return: it reads back as it was written.
    EXPECT_EQ(KeyText(saved, u"Notes", u"Note_3"), u"[05/03/2009 03:07 PM]\r\nwater rising");
    // An older note in the file shows that the save writes the whole document, not just the
    // addition.
    EXPECT_EQ(KeyText(saved, u"Notes", u"Note_0"), u"first");
}

TEST(Notes, WithoutANotesSectionTheFirstNoteIsNoteZero) {
    test::TestRoot root(false);
    std::filesystem::create_directories(root.path() / "Data");
    auto doc = Measurement(
        u"<Recording><Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>"
        u"<Current_Transect_Number>4</Current_Transect_Number></Recording>");
    // An absent section reads as no notes rather than as an error, and AddNote then has to create
    // it.
    EXPECT_EQ(PreviousNotesText(ReadNotes(doc)), u"");
    const auto result = AddNote(doc, u"n", At(2009, 5, 3, 0, 5));
    EXPECT_EQ(result.outcome, NoteOutcome::kSaved);
    EXPECT_EQ(result.key, u"Note_0");
    // The path is reported in the device's form, with backslashes from the device root, while the
    // file itself is looked up under the test's root folder. Transect 4 is padded to 004 and
    // followed by "w".
    EXPECT_EQ(result.path, u"\\Data\\Site_004w.xml");
    EXPECT_TRUE(std::filesystem::exists(root.path() / "Data" / "Site_004w.xml"));
}

TEST(MeasurementFilePath, NeedsAFolderAndAPrefixAndStaysInsideTheDeviceRoot) {
    test::TestRoot root(false);
    struct Case {
        std::u16string_view recording;
        // No value means the path must be refused.
        std::optional<std::u16string_view> expected;
    };
    // The accepted rows fix how the name is built: 4 pads to 004, 1234 keeps its four digits, a
    // missing number drops the "w" as well, and a folder without a closing backslash gets one. The
    // refused rows cover absent or empty parts, ".." in either part, a forward-slash path, a drive
    // letter and a negative number.
    const Case cases[] = {
        {u"<Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>"
         u"<Current_Transect_Number>4</Current_Transect_Number>",
         u"\\Data\\Site_004w.xml"},
        {u"<Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>"
         u"<Current_Transect_Number>1234</Current_Transect_Number>",
         u"\\Data\\Site_1234w.xml"},
        {u"<Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>", u"\\Data\\Site_.xml"},
        {u"<Output_Directory>\\Data</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>", u"\\Data\\Site_.xml"},
        // Nothing to name the file by: refused, never ".xml" somewhere.
        {u"", std::nullopt},
        {u"<Filename_Prefix>Site_</Filename_Prefix>", std::nullopt},
        {u"<Output_Directory>\\Data\\</Output_Directory>", std::nullopt},
        {u"<Output_Directory>\\Data\\</Output_Directory><Filename_Prefix></Filename_Prefix>", std::nullopt},
        // Values that would put the file elsewhere.
        {u"<Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>..\\..\\x</Filename_Prefix>", std::nullopt},
        {u"<Output_Directory>\\..\\..\\etc\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>", std::nullopt},
        {u"<Output_Directory>/etc/</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>", std::nullopt},
        {u"<Output_Directory>C:\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>", std::nullopt},
        {u"<Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Site_</Filename_Prefix>"
         u"<Current_Transect_Number>-3</Current_Transect_Number>",
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto doc = Measurement(std::u16string(u"<Recording>") + std::u16string(c.recording) + u"</Recording>");
        // Declared afresh for each row, so a reason left by an earlier refusal cannot satisfy the
        // check for this one.
        std::u16string why;
        const auto path = MeasurementFilePath(doc, &why);
        if (c.expected) {
            EXPECT_EQ(path, std::u16string(*c.expected)) << text::ToUtf8(c.recording);
        } else {
            // On an unexpected acceptance the message prints the path that was given; value_or
            // keeps that expression valid when there is none.
            EXPECT_FALSE(path) << text::ToUtf8(c.recording) << " gave " << text::ToUtf8(path.value_or(u""));
            EXPECT_FALSE(why.empty());
        }
    }
}

// The note must enter the document even though no path can be formed, so a missing file name costs
// the operator the file but not the text.
TEST(Notes, WithoutAFileNameTheNoteStaysInTheDocumentAndNothingIsWritten) {
    test::TestRoot root(false);
    auto doc = Measurement(u"<Recording/>");
    const auto result = AddNote(doc, u"keep me", At(2020, 1, 2, 3, 4));
    EXPECT_EQ(result.outcome, NoteOutcome::kNoFile);
    EXPECT_EQ(KeyText(doc, u"Notes", u"Note_0"), u"[01/02/2020 03:04 AM]\r\nkeep me");
    // An empty folder and an empty prefix joined with the extension would give exactly this name.
    EXPECT_FALSE(std::filesystem::exists(root.path() / ".xml"));
}

// --- the command ---------------------------------------------------------------------------

struct NotesCommand : ::testing::Test {
    test::TestRoot root{false};
    // Must stay above the application manager, whose initialiser takes the log: members are
    // initialised in the order they are declared.
    std::shared_ptr<test::CallLog> log = std::make_shared<test::CallLog>();
    com::ComPtr<test::FakeAppManager> app = com::MakeObject<test::FakeAppManager>(log);
    clock::FakeClock fakeClock;
    // Refers to the clock above it, so it has to be declared after it; destruction runs in reverse
    // and ends the override while the clock still exists.
    clock::ScopedDefault useClock{fakeClock};
};

TEST_F(NotesCommand, AnEmptyDocumentTellsTheOperatorToLoadAConfiguration) {
    app->document = xml::MakeDocumentObject();
    ui::ScriptedMessageBoxes boxes;
    bool asked = false;
    // The callback stands in for the dialog: it receives the earlier notes and a measurement name
    // and returns the typed text. The flag shows whether it was reached at all.
    EditNotes(app.Get(), 7, [&](std::u16string_view, std::u16string_view) {
        asked = true;
        return std::optional<std::u16string>(u"x");
    });
    EXPECT_FALSE(asked);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, String(kIdsNoConfigText));
    EXPECT_EQ(boxes.Seen()[0].caption, u"No Configuration file loaded!");
    EXPECT_EQ(boxes.Seen()[0].icon, ui::MessageBoxIcon::Information);
}

TEST_F(NotesCommand, ThreeNotesAreShownAndTheNewOneIsNoteThreeInTheMeasurementFile) {
    std::filesystem::create_directories(root.path() / "My Documents");
    auto doc = Measurement(
        u"<Recording><Output_Directory>\\My Documents\\</Output_Directory><Filename_Prefix>Bridge</Filename_Prefix>"
        u"<Current_Transect_Number>12</Current_Transect_Number></Recording>"
        u"<Notes><Note_0>a</Note_0><Note_1>b</Note_1><Note_2>c</Note_2></Notes>");
    app->document = xml::MakeDocumentObject(doc);
    // EditNotes takes the time from the default clock instead of a parameter, so it is set before
    // the call; 13:45 must come out as 01:45 PM.
    fakeClock.SetLocalTime(At(2024, 7, 19, 13, 45));
    std::u16string shown;
    ui::ScriptedMessageBoxes boxes;
    EditNotes(app.Get(), 7, [&](std::u16string_view previous, std::u16string_view) {
        // Copies the text, since the view need not outlive the callback.
        shown = previous;
        return std::optional<std::u16string>(u"gauge 1.32 m");
    });
    EXPECT_EQ(shown, u"a\r\n\r\nb\r\n\r\nc\r\n\r\n");
    EXPECT_TRUE(boxes.Seen().empty());
    auto saved = xml::Document::Create();
    ASSERT_TRUE(saved->LoadFile(root.path() / "My Documents" / "Bridge012w.xml"));
    EXPECT_EQ(KeyText(saved, u"Notes", u"Note_3"), u"[07/19/2024 01:45 PM]\r\ngauge 1.32 m");
}

// A measurement file that cannot be written keeps the note in the document, and the operator hears
// which file and the system's reason.
TEST_F(NotesCommand, ANoteWhoseFileCannotBeWrittenSaysWhy) {
    // Opening a folder for writing fails with the system's "Is a directory", which the box has to
    // pass on.
    std::filesystem::create_directories(root.path() / "My Documents" / "Bridge012w.xml");  // a folder in its place
    auto doc = Measurement(
        u"<Recording><Output_Directory>\\My Documents\\</Output_Directory><Filename_Prefix>Bridge</Filename_Prefix>"
        u"<Current_Transect_Number>12</Current_Transect_Number></Recording>");
    app->document = xml::MakeDocumentObject(doc);
    ui::ScriptedMessageBoxes boxes;
    EditNotes(app.Get(), 7,
              [](std::u16string_view, std::u16string_view) { return std::optional<std::u16string>(u"gauge"); });
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_NE(
        boxes.Seen()[0].text.find(u"The file \\My Documents\\Bridge012w.xml could not be written.\nIs a directory"),
        std::u16string::npos)
        << text::ToUtf8(boxes.Seen()[0].text);
    // Only the note's presence is checked, as this test sets no clock time to compare a stamp
    // with.
    EXPECT_NE(KeyText(doc, u"Notes", u"Note_0"), u"<missing>");
}

TEST_F(NotesCommand, CancelChangesNothingAndAMissingFolderIsReported) {
    auto doc = Measurement(u"<Recording><Filename_Prefix>P</Filename_Prefix></Recording>");
    app->document = xml::MakeDocumentObject(doc);
    ui::ScriptedMessageBoxes boxes;
    // An empty optional is the dialog's Cancel: no note is stored and no box appears.
    EditNotes(app.Get(), 7, [](std::u16string_view, std::u16string_view) { return std::optional<std::u16string>(); });
    EXPECT_EQ(KeyText(doc, u"Notes", u"Note_0"), u"<missing>");
    EXPECT_TRUE(boxes.Seen().empty());

    // The same document again, now with text typed. It has a prefix but no folder, so the one box
    // counted below belongs to this call.
    EditNotes(app.Get(), 7,
              [](std::u16string_view, std::u16string_view) { return std::optional<std::u16string>(u"n"); });
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_NE(boxes.Seen()[0].text.find(u"output folder"), std::u16string::npos);
}

}  // namespace
}  // namespace velmora::app

namespace velmora::app {

// In an application whose control keeps its measurements, a note goes to the control's measurement
// (the one under way, or the one ended last): the dialog names it and shows its notes, and the
// document and its files are left alone, the site's file above all. Without such a measurement the
// operator hears so before typing anything; a file that could not be written is told with its reason.
TEST_F(NotesCommand, AControlsMeasurementTakesTheNote) {
    std::filesystem::create_directories(root.path() / "My Documents");
    auto doc = Measurement(
        u"<Recording><Output_Directory>\\My Documents\\</Output_Directory><Filename_Prefix>Bridge</Filename_Prefix>"
        u"</Recording><Notes><Note_0>the site's</Note_0></Notes>");
    app->document = xml::MakeDocumentObject(doc);
    // A snapshot of the whole XML, so any change to the document shows, not only one in its notes.
    const std::u16string before = doc->Xml();
    auto keeper = com::MakeObject<test::FakeMeasurementKeeper>();
    keeper->notes = {u"gauge 1.30 m"};
    // Differs from anything in the document, which has no transect number, so the name shown can
    // only come from the keeper.
    keeper->number = 8;
    std::u16string shown, named;
    ui::ScriptedMessageBoxes boxes;
    EditNotes(
        app.Get(), 7,
        [&](std::u16string_view previous, std::u16string_view measurement) {
            shown = previous;
            named = measurement;
            return std::optional<std::u16string>(u"gauge 1.32 m");
        },
        keeper.Get());
    EXPECT_EQ(shown, u"gauge 1.30 m\r\n\r\n");
    // The dialog names the measurement the note goes to, whatever another page shows.
    EXPECT_EQ(named, u"Measurement Number: 8");
    // The keeper receives the text as typed, without the time stamp that notes in the document
    // get.
    EXPECT_EQ(keeper->notes, (std::vector<std::u16string>{u"gauge 1.30 m", u"gauge 1.32 m"}));
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(doc->Xml(), before);
    // The document has a valid folder and prefix, so a save by the ordinary route would leave
    // Bridge.xml in this folder.
    EXPECT_TRUE(std::filesystem::is_empty(root.path() / "My Documents"));

    keeper->fileFails = true;
    EditNotes(
        app.Get(), 7, [](std::u16string_view, std::u16string_view) { return std::optional<std::u16string>(u"n"); },
        keeper.Get());
    ASSERT_EQ(boxes.Seen().size(), 1u);
    // The file named is the keeper's; the document's own settings would give one under My
    // Documents.
    EXPECT_EQ(boxes.Seen()[0].text, u"The note was added to the measurement but not saved to a file:\nThe file "
                                    u"\\Data\\Site_004w.xml could not be written: No space left on device");

    // fileFails is still set, yet the missing measurement is what gets reported, before the dialog
    // opens.
    keeper->measurement = false;
    bool asked = false;
    EditNotes(
        app.Get(), 7,
        [&](std::u16string_view, std::u16string_view) {
            asked = true;
            return std::optional<std::u16string>(u"x");
        },
        keeper.Get());
    EXPECT_FALSE(asked);
    // The boxes add up over the calls, so the new one is the second, at index 1.
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[1].text, String(kIdsNoMeasurementForNote));
    EXPECT_EQ(boxes.Seen()[1].icon, ui::MessageBoxIcon::Information);
    // Compared with the snapshot once more, after the failed save and the refusal.
    EXPECT_EQ(doc->Xml(), before);
}

}  // namespace velmora::app
