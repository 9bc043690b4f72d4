// The main program's dialogs: the application choice, the notes, the port number and About.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

class QPlainTextEdit;
class QLineEdit;

namespace velmora::app {

// Control ids.
inline constexpr int kIdcChoiceFrame = 4214;
inline constexpr int kIdcChoiceShortFrame = 4213;
inline constexpr int kIdcNotePrevious = 4204;
inline constexpr int kIdcNoteNew = 4205;
inline constexpr int kIdcNoteMeasurement = 4206;
inline constexpr int kIdcPortNumber = 4225;
inline constexpr int kIdcAboutVersion = 4212;
inline constexpr int kIdcAboutProduct = 4214;
inline constexpr int kIdcCapturePs0 = 4217;

// The application choice: ends with the id of the chosen button (4210 or 4211). Escape or closing
// it ends it with 0: the operator leaves the program before anything was started.
class ChoiceDialog : public QDialog {
public:
    explicit ChoiceDialog(QWidget* parent = nullptr);
};
// Shows the choice and returns the chosen id, or 0 when the operator left it.
int ChooseApplication(QWidget* parent);

// The notes: the previous notes read-only, the new note editable; OK (1) "Save & Close". Above
// them the measurement the note goes to, when the caller names it.
class NotesDialog : public QDialog {
public:
    explicit NotesDialog(std::u16string_view previousNotes, std::u16string_view measurement = {},
                         QWidget* parent = nullptr);
    std::u16string NewNote() const;
    QPlainTextEdit* NoteEdit() const { return note_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* note_ = nullptr;
};
// Shows the notes dialog; the new note, or nothing on Cancel.
std::optional<std::u16string> AskNote(QWidget* parent, std::u16string_view previousNotes,
                                      std::u16string_view measurement = {});

// "Serial COM Port Number": accepts 1 to 254; any other entry is refused with a message and the
// dialog stays open.
class PortNumberDialog : public QDialog {
public:
    explicit PortNumberDialog(QWidget* parent = nullptr);
    // The OK button's handling; public for the tests.
    void TryAccept();
    int Number() const { return number_; }
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_ = nullptr;
    int number_ = 0;
};
std::optional<int> AskPortNumber(QWidget* parent);

// About: product, version and the PS0 capture button.
class AboutDialog : public QDialog {
public:
    AboutDialog(std::u16string_view version, bool sectionEdition, std::function<void()> capturePs0,
                QWidget* parent = nullptr);
};

}  // namespace velmora::app
