/*
 * Builds the modal dialogs in code and turns the way they end into a value. Buttons end a dialog
 * with done(code): 1 for OK or Save, 2 for Cancel, and in the application choice the id of the
 * button itself. ChooseApplication, AskNote and AskPortNumber each keep their dialog on the stack,
 * run it with ui::ExecDialog and copy the result out before the dialog and its child widgets are
 * destroyed. The port number passes through a check that can keep its dialog open, and the capture
 * button of About runs a callback without ending anything.
 */
#include "app/dialogs.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/app_holder.h"
#include "app/link_recovery.h"
#include "app/strings.h"
#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::app {

namespace {

// Copies the text by its length, so the view needs no terminating zero and may point into a
// temporary.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
std::u16string U(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }

// The parent owns the button and deletes it; callers keep the pointer only to lay it out and
// connect it.
QPushButton* Button(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    ui::SetControlId(button, id);
    return button;
}

}  // namespace

// Without a window frame there is no title bar to close it by; Escape still rejects the dialog,
// which gives the result 0.
ChoiceDialog::ChoiceDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("ApplicationChoice");
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(Q(String(kIdsAppTitle)), this);
    QFont big = product->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);
    layout->addWidget(product);

    auto* frame = new QGroupBox(QStringLiteral("Select Application To Start"), this);
    ui::SetControlId(frame, kIdcChoiceFrame);
    auto* inner = new QVBoxLayout(frame);
    auto* movingBoat = Button(frame, kChooseMovingBoat, QStringLiteral("Velmora"));
    auto* section = Button(frame, kChooseSection, QStringLiteral("Section-by-Section"));
    inner->addWidget(movingBoat);
    inner->addWidget(section);
    layout->addWidget(frame);
    // The shorter frame for one button is not used by this edition.
    auto* shortFrame = new QGroupBox(QStringLiteral("Select Application To Start"), this);
    ui::SetControlId(shortFrame, kIdcChoiceShortFrame);
    // Hidden and in no layout, so it takes no room in the dialog.
    shortFrame->hide();

    // The button's id is also the dialog's result, and CAppHolder::Choose compares against the
    // same constants; ids and results have to change together.
    connect(movingBoat, &QPushButton::clicked, this, [this] { done(kChooseMovingBoat); });
    connect(section, &QPushButton::clicked, this, [this] { done(kChooseSection); });
}

int ChooseApplication(QWidget* parent) {
    ChoiceDialog dialog(parent);
    return ui::ExecDialog(dialog);
}

NotesDialog::NotesDialog(std::u16string_view previousNotes, std::u16string_view measurement, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("Notes");
    auto* layout = new QVBoxLayout(this);
    // With no measurement named the label is not created at all, so no control then has the id
    // kIdcNoteMeasurement.
    if (!measurement.empty()) {
        auto* named = new QLabel(Q(measurement), this);
        ui::SetControlId(named, kIdcNoteMeasurement);
        layout->addWidget(named);
    }
    layout->addWidget(new QLabel(QStringLiteral("Enter Note:"), this));
    note_ = new QPlainTextEdit(this);
    ui::SetControlId(note_, kIdcNoteNew);
    note_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Without this the dialog's eventFilter would not see the keys typed into the note.
    note_->installEventFilter(this);
    layout->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    // The doubled ampersand shows as one; a single one would mark a shortcut letter.
    auto* save = Button(this, 1, QStringLiteral("Save && Close"));
    auto* cancel = Button(this, 2, QStringLiteral("Cancel"));
    save->setDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise; switching it off keeps
    // Return from pressing Save.
    save->setAutoDefault(false);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    layout->addWidget(new QLabel(QStringLiteral("Previous Notes:"), this));
    auto* previous = new QPlainTextEdit(this);
    ui::SetControlId(previous, kIdcNotePrevious);
    previous->setReadOnly(true);
    // The dialog shows line ends as the document keeps them ("\r\n").
    QString shown = Q(previousNotes);
    // Each "\r\n" becomes the single "\n" that the text control breaks lines at; NewNote converts
    // the other way.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    previous->setPlainText(shown);
    previous->verticalScrollBar()->setValue(previous->verticalScrollBar()->maximum());
    layout->addWidget(previous);

    connect(save, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

std::u16string NotesDialog::NewNote() const {
    QString text = note_->toPlainText();
    // The control gives line ends as "\n", so "a\nb" leaves here as "a\r\nb". The text must not
    // hold "\r\n" already, or its "\r" would be doubled.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return U(text);
}

// Runs before the note control handles the event; returning true keeps the key from the control.
// Everything that is not a key press in the note goes to QDialog.
bool NotesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == note_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return starts a new line in the note; the arrow keys stay in place.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            note_->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // Only the key code is compared, so the arrows are also held back together with Shift or
        // Ctrl. Home, End and the mouse still move the cursor.
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) return true;
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<std::u16string> AskNote(QWidget* parent, std::u16string_view previousNotes,
                                      std::u16string_view measurement) {
    NotesDialog dialog(previousNotes, measurement, parent);
    // Cancel (2) and Escape (0) both give nothing, while saving an untouched note gives an empty
    // string, so a caller can tell the two apart.
    if (ui::ExecDialog(dialog) != 1) return std::nullopt;
    return dialog.NewNote();
}

PortNumberDialog::PortNumberDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("PortNumber");
    setWindowTitle(QStringLiteral("Serial COM Port Number"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please enter Bluetooth serial COM port number:"), this));
    edit_ = new QLineEdit(this);
    ui::SetControlId(edit_, kIdcPortNumber);
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    auto* ok = Button(this, 1, QStringLiteral("OK"));
    auto* cancel = Button(this, 2, QStringLiteral("Cancel"));
    // Makes Return in the number field press OK and so run the check.
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OK leads to TryAccept and not straight to done, so that a refused number leaves the dialog
    // open for another try.
    connect(ok, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void PortNumberDialog::TryAccept() {
    bool isNumber = false;
    // Blanks around the number are dropped: " 7 " gives 7, while "COM7" and an empty field are no
    // numbers.
    int value = edit_->text().trimmed().toInt(&isNumber);
    if (!isNumber) {
        ui::MessageBeep(0xFFFFFFFFu);
        edit_->setFocus();
        // 0 lies below kLowestPortNumber, so an entry that is no number falls through to the same
        // refusal message as one out of range.
        value = 0;
    }
    if (PortNumberAccepted(value)) {
        // Stored only once accepted; until then Number() stays 0.
        number_ = value;
        done(1);
        return;
    }
    // The message is given the numbers just outside the range, 1 - 1 = 0 and 254 + 1 = 255, not
    // the limits themselves.
    ui::MessageBox(0, text::Format(String(kIdsPortNumberRange), kLowestPortNumber - 1, kHighestPortNumber + 1),
                   String(kIdsError), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    edit_->setFocus();
}

std::optional<int> AskPortNumber(QWidget* parent) {
    PortNumberDialog dialog(parent);
    if (ui::ExecDialog(dialog) != 1) return std::nullopt;
    return dialog.Number();
}

AboutDialog::AboutDialog(std::u16string_view version, bool sectionEdition, std::function<void()> capturePs0,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName("About");
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(Q(sectionEdition ? String(kIdsSectionTitle) : std::u16string(u"Velmora")), this);
    ui::SetControlId(product, kIdcAboutProduct);
    QFont big = product->font();
    big.setBold(true);
    // Multiplies before dividing: 9 points give 27 / 2 = 13, whereas 3 / 2 taken first would be 1
    // in whole numbers and leave the size as it was.
    big.setPointSize(big.pointSize() * 3 / 2);
    product->setFont(big);
    layout->addWidget(product);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("v"), this));
    auto* versionLabel = new QLabel(Q(version.empty() ? u"No version info" : version), this);
    ui::SetControlId(versionLabel, kIdcAboutVersion);
    line->addWidget(versionLabel);
    line->addStretch();
    layout->addLayout(line);
    layout->addWidget(new QLabel(QStringLiteral("Field software for acoustic Doppler current profilers:\n"
                                                "moving-boat and section-by-section discharge."),
                                 this));
    auto* capture = Button(this, kIdcCapturePs0, QStringLiteral("Capture PS0 Information to File"));
    layout->addWidget(capture);
    auto* ok = Button(this, 1, QStringLiteral("OK"));
    layout->addWidget(ok);
    // The callback is captured by value because the constructor's parameter is gone by the time
    // the button is clicked. An empty callback makes the click do nothing.
    connect(capture, &QPushButton::clicked, this, [capturePs0] {
        if (capturePs0) capturePs0();
    });
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
}

}  // namespace velmora::app
