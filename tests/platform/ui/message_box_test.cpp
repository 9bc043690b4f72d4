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
