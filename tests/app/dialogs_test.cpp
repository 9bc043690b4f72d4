// The notes dialog's editing rules and the single-instance lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include "app/dialogs.h"
#include "app/single_instance.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/dialog_exits.h"
#include "tests/support/test_support.h"

namespace velmora::app {
namespace {

void Press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

TEST(NotesDialog, ReturnStartsANewLineTheArrowsStayAndLinesEndAsTheDocumentKeepsThem) {
    NotesDialog dialog(u"[05/03/2009 12:05 AM]\r\nfirst\r\n\r\n");
    auto* previous = ui::FindControl<QPlainTextEdit>(&dialog, kIdcNotePrevious);
    EXPECT_TRUE(previous->isReadOnly());
    EXPECT_EQ(previous->toPlainText(), "[05/03/2009 12:05 AM]\nfirst\n\n");

    QPlainTextEdit* note = dialog.NoteEdit();
    Press(note, Qt::Key_A, "a");
    Press(note, Qt::Key_Return, "\r");
    Press(note, Qt::Key_B, "b");
    Press(note, Qt::Key_Left);
    Press(note, Qt::Key_Up);
    Press(note, Qt::Key_C, "c");
    EXPECT_EQ(dialog.NewNote(), u"a\r\nbc");
    // Named by the caller, the measurement the note goes to shows above the note; else nothing does.
    EXPECT_FALSE(ui::FindControl<QLabel>(&dialog, kIdcNoteMeasurement));
    NotesDialog named(u"", u"Measurement Number: 8");
    auto* label = ui::FindControl<QLabel>(&named, kIdcNoteMeasurement);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Measurement Number: 8");
}

TEST(SingleInstance, OneHolderPerDeviceRootAndALockLeftByADeadProgramIsTakenOver) {
    test::TempDir root;
    std::ofstream(root.path() / "Velmora.lock") << "2147483646\nVelmora\n\n";
    {
        SingleInstance first(root.path());
        EXPECT_TRUE(first.Claim(nullptr));
        SingleInstance second(root.path());
        EXPECT_FALSE(second.Claim(nullptr));
        test::TempDir other;
        SingleInstance elsewhere(other.path());
        EXPECT_TRUE(elsewhere.Claim(nullptr));
        EXPECT_NE(elsewhere.ServerName(), first.ServerName());
    }
    SingleInstance again(root.path());
    EXPECT_TRUE(again.Claim(nullptr));
}

// The start script takes the root's lock before it installs and hands it to the program it starts:
// while the start holds it, no other program takes the root (it is the second, and says so), and the
// program the start hands it to takes it over, whatever else the environment names. The lock file
// goes with the program that held it last.
TEST(SingleInstance, TheLockAStartHoldsWhileItInstallsIsHandedToItsProgramAlone) {
    test::TempDir root;
    const auto lockPath = root.path() / "Velmora.lock";
    const int start = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(start, 0);
    ASSERT_EQ(::flock(start, LOCK_EX | LOCK_NB), 0);  // as the script's flock does
    const int elsewhere = ::open((root.path() / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(elsewhere, 0);

    const struct {
        const char* what;
        std::optional<std::string> handed;
        bool first;
    } cases[] = {
        {"a program started beside the start", std::nullopt, false},
        {"a program handed another file", std::to_string(elsewhere), false},
        {"a program handed something that is no descriptor", std::string("8; rm"), false},
        {"the start's own program", std::to_string(start), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.handed) ::setenv("VELMORA_LOCK_FD", c.handed->c_str(), 1);
        {
            SingleInstance program(root.path());
            EXPECT_EQ(program.Claim(nullptr), c.first);
            EXPECT_EQ(program.Problem(), "");
            // What the program starts is handed nothing.
            EXPECT_EQ(std::getenv("VELMORA_LOCK_FD"), nullptr);
            if (!c.first) continue;
            SingleInstance second(root.path());
            EXPECT_FALSE(second.Claim(nullptr));
        }
        EXPECT_FALSE(std::filesystem::exists(lockPath));
        SingleInstance next(root.path());
        EXPECT_TRUE(next.Claim(nullptr));
    }
    ::close(elsewhere);
}

// A device root that cannot take the lock file is told with the system's reason in words: a full
// disk as full (with what to do about that), a read-only or forbidden one as not writable.
TEST(SingleInstance, ALockFileThatCannotBeMadeIsToldWithTheSystemsReason) {
    const std::filesystem::path lock = "/media/card/velmora/Velmora.lock";
    const struct {
        int error;
        const char* said;
    } cases[] = {
        {ENOSPC,
         "The device root /media/card/velmora is full (No space left on device): Velmora keeps its lock file "
         "Velmora.lock, its logs, settings and measurements there. Make room there"},
        {EROFS, "The device root /media/card/velmora cannot be written (Read-only file system): Velmora keeps"},
        {EACCES, "The device root /media/card/velmora cannot be written (Permission denied): "},
        {0, "The device root /media/card/velmora cannot be written (the lock file cannot be made): "},
    };
    for (const auto& c : cases) EXPECT_EQ(UnwritableRootText(lock, c.error).rfind(c.said, 0), 0u) << c.said;
}

// The program's dialogs left without their OK: Cancel (About has only OK, which it ends with),
// Escape and the window's close end each at once, and what the callers read from that is "no
// answer" (a note or a port number is taken only from OK).
TEST(ProgramDialogsLeft, CancelEscapeAndCloseEndEveryDialogWithoutItsAnswer) {
    struct DialogCase {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        int cancelId;
    };
    const DialogCase cases[] = {
        {"Edit Notes", [] { return std::make_unique<NotesDialog>(u"[05/03/2009 12:05 AM]\r\nfirst\r\n"); }, 2},
        {"port number", [] { return std::make_unique<PortNumberDialog>(); }, 2},
        {"About", [] { return std::make_unique<AboutDialog>(u"1.0", false, [] {}); }, 1},
        {"the choice", [] { return std::make_unique<ChoiceDialog>(); }, 0},
    };
    for (const DialogCase& c : cases) {
        for (const ui::test::Leave how : ui::test::kEveryLeave) {
            if (c.cancelId == 0 && how == ui::test::Leave::kCancel) continue;  // no Cancel button
            SCOPED_TRACE(std::string(c.name) + ", " + ui::test::NameOf(how));
            const std::unique_ptr<QDialog> dialog = c.make();
            if (auto* note = ui::FindControl<QPlainTextEdit>(dialog.get(), kIdcNoteNew)) note->setPlainText("typed");
            const auto outcome = ui::test::ExecAndLeave(
                *dialog, how, [&] { return ui::FindControl<QAbstractButton>(dialog.get(), c.cancelId); });
            ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
            EXPECT_FALSE(dialog->isVisible());
            // About ends with its only answer; every other dialog with none of its OK.
            if (c.cancelId != 1) { EXPECT_NE(*outcome.result, 1); }
        }
    }
}

// A named pipe put where the lock goes is no lock: it is taken away at once, never read (a read
// would wait for a writer for ever).
TEST(SingleInstance, APipeInTheLocksPlaceIsTakenAwayWithoutWaiting) {
    test::TempDir root;
    ASSERT_EQ(::mkfifo((root.path() / "Velmora.lock").c_str(), 0600), 0);
    SingleInstance first(root.path());
    EXPECT_TRUE(first.Claim(nullptr));
    EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / "Velmora.lock"));
}

}  // namespace
}  // namespace velmora::app
