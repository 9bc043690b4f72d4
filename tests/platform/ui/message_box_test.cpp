#include "platform/ui/message_box.h"

#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

#include <memory>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace velmora::ui;

namespace {

struct BoxCase {
    uint32_t type;
    std::vector<int> buttons;
    int defaultAnswer;
    int escapeAnswer;
    MessageBoxIcon icon;
};

}  // namespace

TEST(MessageBoxTypes, ButtonsDefaultEscapeAndIconFollowTheType) {
    const BoxCase cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK, MessageBoxIcon::None},
        {MB_OK | MB_ICONEXCLAMATION, {IDOK}, IDOK, IDOK, MessageBoxIcon::Exclamation},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL, MessageBoxIcon::None},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, IDYES, MessageBoxIcon::Question},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO, MessageBoxIcon::None},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONHAND, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL,
         MessageBoxIcon::Stop},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL, MessageBoxIcon::Information},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, IDIGNORE, MessageBoxIcon::None},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL, MessageBoxIcon::None},
        // A default button past the last one falls back to the first.
        {MB_OKCANCEL | MB_DEFBUTTON4, {IDOK, IDCANCEL}, IDOK, IDCANCEL, MessageBoxIcon::None},
    };
    for (const BoxCase& c : cases) {
        const MessageBoxRequest request = DescribeMessageBox(c.type);
        EXPECT_EQ(request.buttons, c.buttons) << std::hex << c.type;
        EXPECT_EQ(request.defaultAnswer, c.defaultAnswer) << std::hex << c.type;
        EXPECT_EQ(request.escapeAnswer, c.escapeAnswer) << std::hex << c.type;
        EXPECT_EQ(request.icon, c.icon) << std::hex << c.type;
    }
}

TEST(MessageBoxTypes, ScriptedPressesReachTheRightButtonOfTheBuiltBox) {
    struct Press {
        uint32_t type;
        int scripted;
        int answer;
    };
    const Press presses[] = {
        {MB_YESNOCANCEL, IDNO, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, kPressDefault, IDNO},
        {MB_YESNOCANCEL, kPressEscape, IDCANCEL},
        {MB_OK, kPressEscape, IDOK},
        {MB_RETRYCANCEL, IDRETRY, IDRETRY},
        {MB_CANCELTRYCONTINUE, IDCONTINUE, IDCONTINUE},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, kPressDefault, IDTRYAGAIN},
        {MB_YESNO, IDOK, IDYES},  // an answer the box does not offer closes it (the default here)
    };
    for (const Press& p : presses) {
        ScriptedMessageBoxes boxes{p.scripted};
        EXPECT_EQ(MessageBox(0, u"text", u"caption", p.type), p.answer) << std::hex << p.type << " " << p.scripted;
    }
}

TEST(MessageBoxTypes, AnOperatorClickOnTheRealBoxIsReturned) {
    // No responder: the box runs its own modal loop; a click on its "No" button answers IDNO.
    QWidget owner;
    owner.show();
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Question");
        EXPECT_EQ(box->text(), QString::fromUtf8("Save the measurement?"));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageBox(WindowHandle(&owner), u"Save the measurement?", u"Question", MB_YESNO | MB_ICONQUESTION),
              IDNO);
}

// A box's text may grow with what it tells of: a box that would be taller than its screen shows
// the start of its text, keeps the whole of it under "Show Details...", and stands wholly on the
// screen, so that a tap on its OK closes it. A text that fits is shown as it is.
TEST(MessageBoxTypes, ABoxWhoseTextGrowsStaysOnTheScreenAndATapClosesIt) {
    QWidget owner;
    owner.show();
    struct Case {
        const char* what;
        QString text;
        bool cut;
    };
    QString lines, word;
    for (int i = 0; i < 2000; ++i) lines += QStringLiteral("line %1: not understood, kept as it stands\n").arg(i);
    for (int i = 0; i < 3000; ++i) word += QStringLiteral("/folder%1").arg(i);
    const Case cases[] = {
        {"a short text", QStringLiteral("The file was saved."), false},
        {"two thousand lines", lines, true},
        {"one long path", word, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(box->frameGeometry()))
                << box->frameGeometry().height() << " on " << screen.height();
            EXPECT_EQ(box->detailedText(), c.cut ? c.text : QString());
            if (c.cut) {
                EXPECT_TRUE(c.text.startsWith(box->text().section(QLatin1Char('\n'), 0, 0)));
                EXPECT_TRUE(box->text().endsWith(QStringLiteral("... (all of it under Show Details)")));
            } else {
                EXPECT_EQ(box->text(), c.text);
            }
            // The operator's tap on OK, where the screen shows it.
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            const QPoint centre = ok->mapTo(box, ok->rect().center());
            EXPECT_TRUE(screen.contains(box->mapToGlobal(centre)));
            velmora::ui::test::TapAt(box, centre);
        });
        EXPECT_EQ(MessageBox(WindowHandle(&owner), c.text.toStdU16String(), u"Velmora", MB_OK | MB_ICONEXCLAMATION),
                  IDOK);
        EXPECT_TRUE(seen);
    }
}

TEST(Dialogs, AResponderStandsInForTheOperator) {
    QDialog dialog;
    auto previous = SetDialogResponder([](QDialog& d) {
        d.setWindowTitle("filled");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ExecDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.windowTitle(), "filled");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    SetDialogResponder(previous);
}

TEST(Dialogs, RunModalBuildsRunsAndReadsTheDialogOverItsOwner) {
    QWidget owner;
    owner.show();
    QPointer<QDialog> seen;
    auto previous = SetDialogResponder([&](QDialog& d) {
        seen = &d;
        d.findChild<QLineEdit*>()->setText("4.25");
        return int(QDialog::Accepted);
    });
    std::u16string typed;
    const int result = RunModal(
        WindowHandle(&owner),
        [&](QWidget* parent) {
            EXPECT_EQ(parent, &owner);
            auto dialog = std::make_unique<QDialog>(parent);
            new QLineEdit(dialog.get());  // owned by the dialog
            return dialog;
        },
        [&](QDialog& d, int answer) {
            EXPECT_EQ(answer, QDialog::Accepted);
            typed = d.findChild<QLineEdit*>()->text().toStdU16String();
        });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(typed, u"4.25");
    EXPECT_FALSE(seen) << "the dialog outlived the call";
    // A build that makes no dialog shows none.
    EXPECT_EQ(RunModal(0, [](QWidget*) { return std::unique_ptr<QDialog>(); }), kDialogNotShown);
    SetDialogResponder(previous);
}
