// The toolkit's dialogs left without their OK, each in its own modal loop as the pages run it: the
// Cancel button, Escape and the window's close end File Open, File Save (also from new-folder
// mode) and the axis settings with Cancel's result, at once, and leave nothing behind.
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "pages/toolkit/dialogs/file_dialogs.h"

#include "tests/pages/toolkit/dialogs/dialog_test_support.h"
#include "tests/platform/ui/dialog_exits.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

#include "platform/ui/windows.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

using namespace velmora;
using namespace velmora::pages;
using velmora::ui::test::ExecAndLeave;
using velmora::ui::test::Leave;
using velmora::ui::test::NameOf;

namespace {

QPushButton* Button(QWidget& d, int id) { return ui::FindControl<QPushButton>(&d, id); }

struct FileDialogCase {
    const char* name;
    bool save;
    bool newFolderMode;  // File Save: the operator tapped New Folder and typed a name first
};

}  // namespace

TEST(FileDialogsLeft, CancelEscapeAndCloseEndTheDialogWithCancelAndCreateNothing) {
    velmora::test::TestRoot root(false);
    std::filesystem::create_directories(root.path() / "My Documents");
    std::ofstream(root.path() / "My Documents" / "River000r.000") << "x";
    const PageResources resources = dialogtest::DialogResources();
    const FileDialogCase cases[] = {
        {"File Open", false, false},
        {"File Save", true, false},
        {"File Save in new-folder mode", true, true},
    };
    for (const FileDialogCase& c : cases) {
        for (const Leave how : ui::test::kEveryLeave) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(how));
            std::unique_ptr<FileDialogFrame> dialog;
            if (c.save)
                dialog = std::make_unique<CFileSaveDialog>(resources);
            else
                dialog = std::make_unique<CFileOpenDialog>(resources);
            dialog->m_strFolder = u"\\My Documents";
            FileDialogFrame& d = *dialog;
            const auto before = [&] {
                // A file chosen (File Open's OK enabled), and for new-folder mode a folder named.
                if (!c.save) {
                    d.m_hList->setCurrentItem(d.m_hList->topLevelItem(0));
                    emit d.m_hList->itemClicked(d.m_hList->topLevelItem(0), 0);
                }
                if (c.newFolderMode) {
                    Button(d, CFileSaveDialog::IDC_NEW_FOLDER)->click();
                    ui::FindControl<QLineEdit>(&d, CFileSaveDialog::IDC_NAME)->setText("Never");
                }
            };
            // From new-folder mode the first Cancel (or Escape) only leaves the mode; the window's
            // close ends the dialog at once.
            const int expectedLeaves = c.newFolderMode && how != Leave::kClose ? 2 : 1;
            const auto outcome = ExecAndLeave(
                d, how, [&] { return Button(d, 2); }, before, 2);
            ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
            EXPECT_EQ(*outcome.result, QDialog::Rejected);
            EXPECT_EQ(outcome.leaves, expectedLeaves);
            EXPECT_FALSE(d.isVisible());
            EXPECT_FALSE(std::filesystem::exists(root.path() / "My Documents" / "Never"));
        }
    }
}

TEST(AxisDialogLeft, CancelEscapeAndCloseEndItWithTheGivenLimits) {
    for (const Leave how : ui::test::kEveryLeave) {
        SCOPED_TRACE(NameOf(how));
        CAxisDialog dialog(true);
        AxisFields fields;
        fields.xMax = 15.0;
        fields.yTop = 2.5;
        dialog.SetFields(fields);
        const auto before = [&] { ui::FindControl<QLineEdit>(&dialog, CAxisDialog::IDC_X_MAX)->setText("99"); };
        const auto outcome = ExecAndLeave(
            dialog, how, [&] { return Button(dialog, 2); }, before);
        ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
        EXPECT_EQ(*outcome.result, QDialog::Rejected);
        AxisFields read;
        dialog.ReadFields(read);
        EXPECT_EQ(read.xMax, 15.0);
    }
}
