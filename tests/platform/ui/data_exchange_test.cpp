// Field exchange and numeric fields.
#include "platform/ui/data_exchange.h"

#include "platform/ui/feedback.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>
#include <vector>

using namespace velmora::ui;

namespace {

// Counts the beeps for its lifetime.
struct Beeps {
    // Installing an observer returns the one it replaces, which is kept for the destructor.
    // `count` is declared before `previous`, so it is already 0 when the observer goes in. The
    // lambda holds `this`, so the object must stay where it was made.
    Beeps() : previous(SetSoundObserver([this](const Sound&) { ++count; })) {}
    // Without this the observer would outlive the object and count into memory that is gone.
    ~Beeps() { SetSoundObserver(previous); }
    int count = 0;
    SoundObserver previous;
};

// A dialog with three fields in a row.
struct Form {
    Form() {
        auto* layout = new QVBoxLayout(&dialog);  // owned by the dialog
        // The reference to the pointer lets the loop fill the array itself. The dialog owns the
        // fields, so they are valid only as long as the form.
        for (auto*& field : fields) {
            field = new QLineEdit(&dialog);
            layout->addWidget(field);
        }
        dialog.show();
        // Qt reports a focus widget only within the active window, so the focus checks need this,
        // and the events must be served before a test looks.
        QApplication::setActiveWindow(&dialog);
        QCoreApplication::processEvents();
    }
    QWidget dialog;
    QLineEdit* fields[3] = {};
};

// Sends one key press per character, straight to the field, so no focus is needed and each
// character is accepted or refused by itself. The key code is 0: the character travels in the
// event's text.
void Type(QLineEdit* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &key);
    }
}

}  // namespace

TEST(FieldExchange, NumbersAreReadByTheFieldRules) {
    struct Case {
        const char16_t* text;
        std::optional<double> number;
        std::optional<int32_t> integer;
    };
    // An empty optional means the text is refused. "1e3" is the number 1000 but no integer, since
    // the integer reader takes no exponent or decimal point. A result of zero counts only when the
    // text begins with "0", so "0.000" passes and "-0" does not. 2147483647 still fits an int32_t,
    // 2147483648 is a number only, and "1e999" is too large even for a double.
    const Case cases[] = {
        {u"12.5", 12.5, std::nullopt},
        {u" \t3", 3.0, 3},
        {u"7  ", 7.0, 7},
        {u"-2", -2.0, -2},
        {u"+4", 4.0, 4},
        {u"0", 0.0, 0},
        {u"0.000", 0.0, std::nullopt},
        {u".5", 0.5, std::nullopt},
        {u"1e3", 1000.0, std::nullopt},
        {u"", std::nullopt, std::nullopt},
        {u"   ", std::nullopt, std::nullopt},
        {u"12a", std::nullopt, std::nullopt},
        {u"1 2", std::nullopt, std::nullopt},
        {u"abc", std::nullopt, std::nullopt},
        {u".0", std::nullopt, std::nullopt},   // reads as 0 without beginning with "0"
        {u"-0", std::nullopt, std::nullopt},
        {u"2147483647", 2147483647.0, 2147483647},
        {u"-2147483648", -2147483648.0, std::numeric_limits<int32_t>::min()},
        {u"2147483648", 2147483648.0, std::nullopt},
        {u"1e999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::u16string text = c.text;
        EXPECT_EQ(ParseFieldNumber(text), c.number) << std::string(text.begin(), text.end());
        EXPECT_EQ(ParseFieldInteger(text), c.integer) << std::string(text.begin(), text.end());
    }
}

TEST(FieldExchange, ShowWritesEveryFieldWithItsFormat) {
    Form f;
    double depth = 1.23456789, distance = 4.5;
    int32_t cells = 30;
    DataExchange show(DataExchange::kShow);
    // The calls chain on one exchange, yet a format holds for its own field only: 4.5 becomes
    // "4.50" while the first number keeps the default format.
    show.Number(f.fields[0], depth).Number(f.fields[1], distance, u"%.02lf").Integer(f.fields[2], cells);
    EXPECT_TRUE(show.Ok());
    EXPECT_EQ(f.fields[0]->text(), "1.23457");  // six significant digits
    EXPECT_EQ(f.fields[1]->text(), "4.50");
    EXPECT_EQ(f.fields[2]->text(), "30");
}

TEST(FieldExchange, ARefusedFieldBeepsTakesTheFocusAndStopsTheExchange) {
    Form f;
    Beeps beeps;
    f.fields[0]->setText("2.5");
    f.fields[1]->setText("2.5m");
    f.fields[2]->setText("8");
    double first = 0, second = 1.0, third = 0;
    DataExchange read(DataExchange::kRead);
    // All three calls are made whatever happens, so the exchange has to remember a refusal and do
    // nothing from then on. "2.5" is stored, "2.5m" is refused, and the valid "8" is never stored.
    read.Number(f.fields[0], first).Number(f.fields[1], second).Number(f.fields[2], third);
    EXPECT_FALSE(read.Ok());
    EXPECT_EQ(read.Refused(), f.fields[1]);
    EXPECT_EQ(first, 2.5);
    EXPECT_EQ(second, 1.0) << "a refused field keeps its value";
    EXPECT_EQ(third, 0.0) << "fields after the refused one are left alone";
    EXPECT_EQ(beeps.count, 1);
    EXPECT_EQ(QApplication::focusWidget(), f.fields[1]);
    // The refused text is selected as a whole, so the operator's next key replaces it.
    EXPECT_EQ(f.fields[1]->selectedText(), "2.5m");
}

TEST(FieldExchange, TextAndCheckBoxes) {
    Form f;
    // Declared after the form, so it is destroyed first and leaves the dialog's children. In the
    // other order the dialog would try to delete an object on the stack.
    QCheckBox box(&f.dialog);
    std::u16string name = u"Transect";
    int32_t autoScale = 1;
    DataExchange(DataExchange::kShow).Text(f.fields[0], name).Check(&box, autoScale);
    EXPECT_EQ(f.fields[0]->text(), "Transect");
    EXPECT_TRUE(box.isChecked());
    int32_t strange = 7;
    // The box is still checked from the step before, so the 7 must really clear it.
    DataExchange(DataExchange::kShow).Check(&box, strange);
    EXPECT_FALSE(box.isChecked());  // any value other than 0 to 2 shows as 0

    f.fields[0]->setText("a long file name prefix");
    box.setChecked(true);
    int32_t read = 0;
    // The limit of 6 cuts the text to its first six characters, "a long". `read` starts at 0, so
    // the 1 can only come from the box.
    DataExchange(DataExchange::kRead).Text(f.fields[0], name, 6).Check(&box, read);
    EXPECT_EQ(name, u"a long");
    EXPECT_EQ(read, 1);
}

TEST(NumericField, TypedCharactersOtherThanANumbersAreTurnedAway) {
    Form f;
    Beeps beeps;
    MakeNumeric(f.fields[0]);
    MakeNumeric(f.fields[1], NumericKind::kSigned);
    EXPECT_TRUE(f.fields[0]->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    Type(f.fields[0], "12.5-,x");
    Type(f.fields[1], "-12.5,x");
    EXPECT_EQ(f.fields[0]->text(), "12.5");
    EXPECT_EQ(f.fields[1]->text(), "-12.5");
    // Three beeps come from the first field, for "-", "," and "x", and two from the second, for
    // "," and "x": its kind takes the minus sign.
    EXPECT_EQ(beeps.count, 5);
    // Backspace still edits.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    // Backspace carries a text too, "\b", which is no part of a number; the filter must let it
    // through or the field could not be corrected.
    QCoreApplication::sendEvent(f.fields[0], &back);
    EXPECT_EQ(f.fields[0]->text(), "12.");
    // What an on-screen keyboard commits is filtered the same way.
    QInputMethodEvent commit;
    commit.setCommitString("4a5");
    QCoreApplication::sendEvent(f.fields[0], &commit);
    // The commit is filtered character by character, not refused as a whole: "4a5" loses its "a"
    // and "45" joins "12.".
    EXPECT_EQ(f.fields[0]->text(), "12.45");
    // Pasted text is taken as it is.
    f.fields[0]->insert("m");
    EXPECT_EQ(f.fields[0]->text(), "12.45m");
}
