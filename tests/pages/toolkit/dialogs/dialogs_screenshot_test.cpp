// The axis dialog and the file dialogs over a window of handheld and laptop size (CTest runs this
// program again at device pixel ratios 1.5 and 2): every control inside the dialog, tree above
// list above the buttons, and what one taps large enough. With VELMORA_SCREENSHOT_DIR set, each
// view is saved.
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "pages/toolkit/dialogs/file_dialogs.h"

#include "platform/ui/metrics.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/dialogs/dialog_test_support.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>

using namespace velmora;
using namespace velmora::pages;

namespace {

// Every visible child inside the dialog, and the controls one taps at least the touch target.
void LooksRight(QDialog& d, std::initializer_list<int> tapped) {
    // Geometry is in the parent's coordinates, so it can be held against the dialog's rectangle
    // only for direct children. Deeper widgets would be measured from a different origin. Hidden
    // children are skipped, as they take no room on the screen.
    for (QWidget* child : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(d.rect().contains(child->geometry())) << ui::ControlId(child);
        }
    }
    // The threshold is computed for the screen the dialog is on rather than written as a pixel
    // count, so one check serves each screen size and pixel ratio.
    const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(&d)).MinimumTouchTarget();
    for (int id : tapped) {
        const QWidget* control = ui::FindControl(&d, id);
        // A failed ASSERT returns from this helper only: the ids after it go unchecked, while the
        // calling test runs on and still saves its view.
        ASSERT_NE(control, nullptr) << id;
        EXPECT_GE(control->height(), touch) << id;
        EXPECT_GE(control->width(), touch) << id;
    }
}

}  // namespace

class DialogsOnAScreen : public ::testing::TestWithParam<QSize> {
protected:
    // The owner gets its size and is shown before a test body runs, because the tests compare each
    // dialog with the owner's width and height.
    void SetUp() override {
        owner.resize(views::Fill(owner, GetParam()));
        owner.show();
    }
    QWidget owner;
};

TEST_P(DialogsOnAScreen, TheAxisDialogFitsAndItsEditsAndButtonsCanBeTapped) {
    dialogtest::RunScripted<CAxisDialog>(
        [](QWidget* parent) {
            auto dialog = std::make_unique<CAxisDialog>(true, parent);
            dialog->m_dXMax = 120.0, dialog->m_strXUnits = u"m";
            dialog->m_dYTop = 2.0, dialog->m_strYUnits = u"m/s";
            dialog->m_dZTop = 40.0, dialog->m_strZUnits = u"m\u00B3/s";
            return dialog;
        },
        [&](CAxisDialog& d) {
            // The click comes before any measurement, so the checks and the saved picture show the
            // dialog after the check box has been toggled.
            ui::FindControl<QCheckBox>(&d, CAxisDialog::IDC_AUTOSCALE)->click();
            EXPECT_LE(d.width(), owner.width());
            LooksRight(d, {CAxisDialog::IDC_X_MIN, CAxisDialog::IDC_Y_BOTTOM, CAxisDialog::IDC_AUTOSCALE, 1, 2});
            views::Save(d, "axis-dialog", GetParam());
            return QDialog::Rejected;
        },
        {}, &owner);
}

TEST_P(DialogsOnAScreen, TheFileDialogsShowTreeListAndButtonsInThatOrder) {
    velmora::test::TestRoot root(false);
    const auto data = root.path() / "My Documents" / "Data";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(root.path() / "Windows");
    for (const char* name : {"River_r.000", "Lake_r.000", "setup.xml"}) std::ofstream(data / name) << "x";
    const PageResources resources = dialogtest::DialogResources();
    // Taking the common base class lets both file dialogs pass the same checks. QRect::bottom() is
    // the last row inside a rectangle, so the strict comparisons allow controls that touch: a tree
    // ending at row 99 and a list starting at row 100 pass.
    auto look = [&](FileDialogFrame& d, const char* name, std::initializer_list<int> tapped) {
        EXPECT_LE(d.width(), owner.width());
        EXPECT_LE(d.height(), owner.height());
        EXPECT_GT(d.m_hTree->height(), 0);
        EXPECT_GT(d.m_hList->height(), 0);
        EXPECT_LT(d.m_hTree->geometry().bottom(), d.m_hList->geometry().top());
        EXPECT_GT(ui::FindControl(&d, 1)->geometry().top(), d.m_hList->geometry().bottom());
        LooksRight(d, tapped);
        views::Save(d, name, GetParam());
    };
    // The tag is an empty value that only carries the dialog's type, since a generic lambda is
    // awkward to call with an explicit template argument.
    auto run = [&](auto tag, const char* name, std::initializer_list<int> tapped) {
        using Dialog = typename decltype(tag)::type;
        dialogtest::RunScripted<Dialog>(
            [&](QWidget* parent) {
                auto dialog = std::make_unique<Dialog>(resources, parent);
                dialog->m_strFolder = u"\\My Documents\\Data";
                return dialog;
            },
            [&](Dialog& d) {
                // A file is made current before the look, so the picture shows a selected row. Row
                // 1 is the second one, which is why the folder is filled with several files first.
                d.m_hList->setCurrentItem(d.m_hList->topLevelItem(1));
                look(d, name, tapped);
                return QDialog::Rejected;
            },
            {}, &owner);
    };
    run(std::type_identity<CFileOpenDialog>{}, "file-open", {1, 2});
    // The save dialog has one more button to tap than the open dialog, so its New Folder id joins
    // OK (1) and Cancel (2).
    run(std::type_identity<CFileSaveDialog>{}, "file-save", {1, 2, CFileSaveDialog::IDC_NEW_FOLDER});
}

// Each test above runs once for each entry of kScreens, and ScreenName supplies the suffix that
// tells the runs apart in the test's name.
INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, DialogsOnAScreen, views::kScreens, views::ScreenName);
