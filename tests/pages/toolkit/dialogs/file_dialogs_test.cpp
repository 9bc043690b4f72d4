// File Open and File Save in a temporary device root, played by a scripted operator: folder
// selection without regard to case, OK only with a file chosen, the proposed name, New Folder
// with and without a name, and the splitter's limits.
#include "pages/toolkit/dialogs/file_dialogs.h"

#include "tests/pages/toolkit/dialogs/dialog_test_support.h"

#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::pages;
namespace stdfs = std::filesystem;

namespace {

// A device root with "My Documents\Data" (two raw files and a note) and "Windows".
struct Device {
    // Files, folders and the device's name are all in place before a test builds its dialog. The
    // registry name is what the tree shows as its top item. The 2000 bytes of the river file make
    // its size read 1K, as 2000 / 1024 is 1 with the rest dropped.
    Device() {
        const auto data = root.path() / "My Documents" / "Data";
        stdfs::create_directories(data);
        stdfs::create_directories(root.path() / "Windows");
        std::ofstream(data / "River_r.000") << std::string(2000, 'x');
        std::ofstream(data / "Lake_r.000") << "x";
        std::ofstream(data / "notes.txt") << "x";
        registry::SetString(registry::Hive::LocalMachine, u"\\Ident", u"Name", u"Survey Unit 7");
    }
    test::TestRoot root{false};
    PageResources resources = dialogtest::DialogResources();
};

// Runs a dialog: `setUp` fills it as its caller would, then as RunScripted.
template <typename Dialog>
int RunDialog(const PageResources& resources, const std::function<void(Dialog&)>& setUp,
              const std::function<int(Dialog&)>& operate, const std::function<void(Dialog&)>& read = {},
              QWidget* owner = nullptr) {
    // The fields are filled after construction but before the dialog is shown, so the starting
    // folder, filter and file name are there when it first fills its tree and list.
    return dialogtest::RunScripted<Dialog>(
        [&](QWidget* parent) {
            auto dialog = std::make_unique<Dialog>(resources, parent);
            setUp(*dialog);
            return dialog;
        },
        operate, read, owner);
}

// Walks down from the top item by exact names, letter case included. A name that is not found
// turns the item into null, the rest of the way is passed over, and the caller gets null. An empty
// way gives the top item.
QTreeWidgetItem* TreeItem(FileDialogFrame& d, std::initializer_list<const char*> way) {
    QTreeWidgetItem* item = d.m_hTree->topLevelItem(0);
    for (const char* name : way) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; item && i < item->childCount(); ++i)
            if (item->child(i)->text(0) == QString::fromUtf8(name)) next = item->child(i);
        item = next;
    }
    return item;
}

void TapListRow(FileDialogFrame& d, int row) {
    QTreeWidgetItem* item = d.m_hList->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    // The row's rectangle is in the coordinates of the list's viewport, which lies inside the
    // list's frame and below any header, so the point is mapped from the viewport to the window
    // before the tap.
    const QPoint at = d.m_hList->visualItemRect(item).center();
    ui::test::TapAt(d.window(), d.m_hList->viewport()->mapTo(d.window(), at));
    // Whatever the tap has queued is handled here, so callers can check the dialog at once.
    QCoreApplication::processEvents();
}

// The event is delivered before sendEvent returns, so its effect can be checked on the next line.
// The target matters: the dialog itself and the name edit are both tried.
void PressReturn(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// The event goes to the native window rather than to a widget, so Qt itself finds the receiver and
// keeps sending moves to the widget that took the press. The dialog must be shown, or it has no
// window handle. A move reports no button of its own; `buttons` says what is held once the event
// has happened, hence none on release.
void Mouse(QWidget* window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPointF local(at), global = window->mapToGlobal(QPointF(at));
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QGuiApplication::sendEvent(window->windowHandle(), &event);
}

QPushButton* Button(QWidget& d, int id) { return ui::FindControl<QPushButton>(&d, id); }
QLineEdit* NameEdit(QWidget& d) { return ui::FindControl<QLineEdit>(&d, CFileSaveDialog::IDC_NAME); }
std::string Title(FileDialogFrame& d) { return text::ToUtf8(d.m_lblTitle->m_item.m_strText); }

}  // namespace

TEST(FileOpen, AFolderInAnotherCaseWithoutItsBackslashIsSelectedListedAndReturnedWithIt) {
    Device device;
    int beeps = 0;
    // The observer is global, so the former one is kept and put back after the run. It also refers
    // to the local counter and must not outlive it.
    const auto sounds = ui::SetSoundObserver([&](const ui::Sound&) { ++beeps; });
    std::u16string folder, file;
    const int result = RunDialog<CFileOpenDialog>(
        device.resources,
        [](CFileOpenDialog& d) {
            d.m_strFolder = u"\\my documents\\DATA";
            d.m_strFilter = u"*r.000";
        },
        [&](CFileOpenDialog& d) {
            EXPECT_EQ(d.m_hTree->topLevelItem(0)->text(0), "Survey Unit 7");
            EXPECT_EQ(d.m_hTree->currentItem(), TreeItem(d, {"My Documents", "Data"}));
            // The field now holds the disk's spelling with the closing backslash, not the text the
            // caller passed in.
            EXPECT_EQ(text::ToUtf8(d.m_strFolder), "\\My Documents\\Data\\");
            EXPECT_EQ(Title(d), "File Open");
            EXPECT_EQ(d.m_hList->topLevelItemCount(), 2) << "the note does not match the filter";
            EXPECT_EQ(d.m_hList->topLevelItem(1)->text(0), "River_r.000");
            EXPECT_EQ(d.m_hList->topLevelItem(1)->text(1), "1K");
            // No file chosen: OK beeps and the dialog stays.
            EXPECT_FALSE(Button(d, 1)->isEnabled());
            // Return reaches the OK action even while its button is disabled, so the dialog has to
            // refuse by itself. The single beep counted since the start is the sign that it did.
            PressReturn(&d);
            EXPECT_EQ(beeps, 1);
            EXPECT_TRUE(d.isVisible());
            TapListRow(d, 1);
            EXPECT_TRUE(Button(d, 1)->isEnabled());
            // Another folder: OK waits for a file of it.
            d.m_hTree->setCurrentItem(TreeItem(d, {"Windows"}));
            EXPECT_FALSE(Button(d, 1)->isEnabled());
            EXPECT_EQ(d.m_hList->topLevelItemCount(), 0);
            // Coming back to the folder does not bring back the earlier choice, so the file is
            // tapped a second time before OK.
            d.SelectFolderInTree(u"\\My Documents\\Data\\");
            TapListRow(d, 1);
            Button(d, 1)->click();
            return d.result();
        },
        [&](CFileOpenDialog& d) {
            // The results are copied out while the dialog still exists; only the copies are used
            // after the run.
            folder = d.m_strFolder;
            file = d.m_strFile;
        });
    ui::SetSoundObserver(sounds);
    EXPECT_EQ(result, QDialog::Accepted);
    // As the folder ends with its backslash, a caller can join folder and file with nothing in
    // between.
    EXPECT_EQ(text::ToUtf8(folder + file), "\\My Documents\\Data\\River_r.000");
}

TEST(FileSave, TheFactoryDefaultNameIsProposedAndAnEmptyNameWaitsForATappedFile) {
    Device device;
    // The set-up is left empty here, so the name seen is the one the dialog proposes by itself.
    RunDialog<CFileSaveDialog>(device.resources, [](CFileSaveDialog&) {}, [](CFileSaveDialog& d) {
        EXPECT_EQ(NameEdit(d)->text(), "FACTORY-DEFAULT_");
        EXPECT_TRUE(Button(d, 1)->isEnabled());
        EXPECT_EQ(Title(d), "File Save");
        // The click ends the dialog first, and the comma then returns the result it left behind.
        return Button(d, 2)->click(), d.result();
    });

    std::u16string chosen;
    const int result = RunDialog<CFileSaveDialog>(
        device.resources,
        [](CFileSaveDialog& d) {
            // Clearing the file before the dialog is shown takes the proposed name away, so OK
            // starts disabled until a name is there.
            d.m_strFile.clear();
            d.m_strFolder = u"\\My Documents\\Data\\";
        },
        [](CFileSaveDialog& d) {
            EXPECT_FALSE(Button(d, 1)->isEnabled());
            PressReturn(&d);  // OK without a name beeps and stays
            EXPECT_TRUE(d.isVisible());
            TapListRow(d, 0);
            // The tap copies the row's name into the edit, and that text is what enables OK.
            EXPECT_EQ(NameEdit(d)->text(), "Lake_r.000");
            EXPECT_TRUE(Button(d, 1)->isEnabled());
            NameEdit(d)->setText("Lake_copy.000");  // the name as typed is what is returned
            Button(d, 1)->click();
            return d.result();
        },
        [&](CFileSaveDialog& d) { chosen = d.m_strFolder + d.m_strFile; });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(text::ToUtf8(chosen), "\\My Documents\\Data\\Lake_copy.000");
}

TEST(FileDialogTree, ALongDeviceOrFolderNameIsWholeInItsRowAndScrolledTo) {
    Device device;
    const std::u16string device_name = u"ci-runner-7f9c2b4d8e-x2kqp-build-agent-0042.example.internal";
    const std::string folder = "Tanana River at Nenana, morning measurements of the fifteenth";
    // This replaces the short name the fixture stored, and must happen before the dialog is built
    // for the tree to show it.
    registry::SetString(registry::Hive::LocalMachine, u"\\Ident", u"Name", device_name);
    stdfs::create_directories(device.root.path() / "My Documents" / folder);
    RunDialog<CFileSaveDialog>(
        device.resources, [](CFileSaveDialog& d) { d.m_strFolder = u"\\My Documents\\"; },
        [&](CFileSaveDialog& d) {
            QCoreApplication::processEvents();
            for (QTreeWidgetItem* item : {d.m_hTree->topLevelItem(0), TreeItem(d, {"My Documents", folder.c_str()})}) {
                EXPECT_NE(item, nullptr);
                // An ASSERT is not possible here, because it returns without a value and this
                // lambda has to return an int. The plain check plus this skip does the same work.
                if (!item) continue;
                const QRect cell = d.m_hTree->visualItemRect(item);
                const int need = d.m_hTree->fontMetrics().horizontalAdvance(item->text(0));
                // right() minus left() is one less than the cell's width, so the cell has to be at
                // least a pixel wider than its text.
                EXPECT_GE(cell.right() - cell.left(), need) << item->text(0).toStdString() << " is cut";
            }
            EXPECT_EQ(d.m_hTree->topLevelItem(0)->text(0), QString::fromStdU16String(device_name));
            // A maximum above 0 means that the content is wider than the view, so the long rows
            // are reached by scrolling and not squeezed to fit.
            EXPECT_GT(d.m_hTree->horizontalScrollBar()->maximum(), 0) << "the tree scrolls to the rest of a long name";
            return Button(d, 2)->click(), d.result();
        });
}

TEST(FileSave, NewFolderWithANameCreatesItUnderTheFolderAndSelectsItEmpty) {
    Device device;
    RunDialog<CFileSaveDialog>(
        device.resources, [](CFileSaveDialog& d) { d.m_strFolder = u"\\My Documents\\Data"; },
        [&](CFileSaveDialog& d) {
            // The same edit and OK button now serve the folder's name. Until the mode ends, the
            // tree, the list and the New Folder button are disabled, so the folder that will hold
            // the new one cannot change meanwhile.
            Button(d, CFileSaveDialog::IDC_NEW_FOLDER)->click();
            EXPECT_TRUE(d.m_bNewFolderMode);
            EXPECT_EQ(Title(d), "The Name of the New Folder is...");
            EXPECT_EQ(NameEdit(d)->text(), "New Folder");
            EXPECT_FALSE(d.m_hTree->isEnabled());
            EXPECT_FALSE(d.m_hList->isEnabled());
            EXPECT_FALSE(Button(d, CFileSaveDialog::IDC_NEW_FOLDER)->isEnabled());
            NameEdit(d)->setText("Run 2");
            Button(d, 1)->click();
            EXPECT_TRUE(d.isVisible()) << "creating a folder does not end the dialog";
            EXPECT_FALSE(d.m_bNewFolderMode);
            EXPECT_TRUE(stdfs::is_directory(device.root.path() / "My Documents" / "Data" / "Run 2"));
            EXPECT_EQ(text::ToUtf8(d.m_strFolder), "\\My Documents\\Data\\Run 2\\");
            EXPECT_EQ(d.m_hTree->currentItem(), TreeItem(d, {"My Documents", "Data", "Run 2"}));
            EXPECT_EQ(d.m_hList->topLevelItemCount(), 0);
            EXPECT_EQ(Title(d), "File Save");
            // The proposed file name returns to the edit: the folder's name was only borrowing the
            // field.
            EXPECT_EQ(NameEdit(d)->text(), "FACTORY-DEFAULT_");
            EXPECT_TRUE(d.m_hTree->isEnabled());
            // Return in the name edit confirms a new folder's name as OK does.
            Button(d, CFileSaveDialog::IDC_NEW_FOLDER)->click();
            NameEdit(d)->setText("Run 3");
            // The selected folder is now "Run 2", so the next one is made inside it. Return is
            // sent to the edit, where the focus is while typing.
            PressReturn(NameEdit(d));
            EXPECT_TRUE(stdfs::is_directory(device.root.path() / "My Documents" / "Data" / "Run 2" / "Run 3"));
            // Cancel ends the dialog at this point only because creating the folder has already
            // left new-folder mode.
            return Button(d, 2)->click(), d.result();
        });
}

TEST(FileSave, NewFolderThenCancelCreatesNothingAndBringsBackTitleAndName) {
    Device device;
    const int result = RunDialog<CFileSaveDialog>(
        device.resources, [](CFileSaveDialog& d) { d.m_strFolder = u"\\Windows\\"; },
        [&](CFileSaveDialog& d) {
            Button(d, CFileSaveDialog::IDC_NEW_FOLDER)->click();
            NameEdit(d)->setText("Never");
            // In new-folder mode Cancel drops the mode and the typed name but keeps the dialog
            // open. It takes the second click below to end the dialog as rejected.
            Button(d, 2)->click();
            EXPECT_TRUE(d.isVisible()) << "Cancel first leaves new-folder mode";
            EXPECT_FALSE(d.m_bNewFolderMode);
            EXPECT_EQ(Title(d), "File Save");
            EXPECT_EQ(NameEdit(d)->text(), "FACTORY-DEFAULT_");
            EXPECT_TRUE(d.m_hTree->isEnabled());
            Button(d, 2)->click();
            return d.result();
        });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(stdfs::exists(device.root.path() / "Windows" / "Never"));
}

TEST(FileDialogSplitter, DraggedBeyondTheTreeOrTheListItStopsOnePixelInside) {
    Device device;
    RunDialog<CFileOpenDialog>(device.resources, [](CFileOpenDialog&) {}, [](CFileOpenDialog& d) {
        EXPECT_EQ(d.m_nSplitY, 130);
        const int x = d.width() / 2;
        // The press lands 3 below the splitter's top edge, and the dialog remembers that distance
        // as the grab offset, so the bar does not jump to the pointer when a move follows. ClientY
        // turns the dialog's own vertical positions into widget coordinates.
        Mouse(&d, QEvent::MouseButtonPress, QPoint(x, d.ClientY(d.m_nSplitY + 3)), Qt::LeftButton);
        EXPECT_TRUE(d.m_bDragging);
        EXPECT_EQ(d.m_nGrabOffset, 3);
        // The pointer goes to the very top, far past the limit. With the tree's top at 19, the
        // splitter has to stop at 20.
        Mouse(&d, QEvent::MouseMove, QPoint(x, 0), Qt::LeftButton);
        EXPECT_EQ(d.m_nSplitY, d.TreeTop() + 1);
        EXPECT_EQ(d.TreeTop(), 19);
        // bottom() is the tree's last row, so one more is the first row of the splitter. The list
        // starts 7 below the split position, which leaves the bar between them.
        EXPECT_EQ(d.m_hTree->geometry().bottom() + 1, d.ClientY(d.m_nSplitY));
        EXPECT_EQ(d.m_hList->geometry().top(), d.ClientY(d.m_nSplitY + 7));
        // The same drag goes on without a new press, now to the dialog's last row, and the lower
        // limit holds the splitter one above the list's bottom.
        Mouse(&d, QEvent::MouseMove, QPoint(x, d.height() - 1), Qt::LeftButton);
        EXPECT_EQ(d.m_nSplitY, d.ListBottom() - 1);
        Mouse(&d, QEvent::MouseButtonRelease, QPoint(x, d.height() - 1), Qt::NoButton);
        EXPECT_FALSE(d.m_bDragging);
        return QDialog::Rejected;
    });
}
