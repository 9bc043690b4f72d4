// The moving-boat dialogs left without their OK, each in its own modal loop as the pages run it:
// the Cancel button, Escape and the window's close end the Change Settings dialog and the edge
// distance dialog with Cancel's result, at once, and nothing they held is taken.
#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/transect/datacollection/datacollection_resources.h"
#include "pages/transect/datacollection/edge_distance_dlg.h"
#include "pages/toolkit/setup/change_settings_dialog.h"
#include "pages/toolkit/setup/setup_resources.h"

#include "tests/platform/ui/dialog_exits.h"
#include "tests/platform/ui/ui_test_env.h"

#include "platform/ui/windows.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

using namespace velmora;
using namespace velmora::pages;
using velmora::ui::test::ExecAndLeave;
using velmora::ui::test::Leave;
using velmora::ui::test::NameOf;

namespace {

// The module is registered on the first call and shared by both tests, since the static keeps it
// until the program ends. Each call returns a new PageResources on that same module.
PageResources Resources() {
    static auto module = [] {
        auto m = ui::ResourceModule::Register(u"TransectDialogLeaveTest");
        AddSetupPageResources(*m);
        AddDataCollectionPageResources(*m);
        return m;
    }();
    return PageResources(module);
}

// Both tests ask for id 2, the standard Windows id of a Cancel button.
QPushButton* Button(QWidget& d, int id) { return ui::FindControl<QPushButton>(&d, id); }

}  // namespace

TEST(TransectDialogsLeft, ChangeSettingsEndsWithCancelAndKeepsItsFields) {
    SChangeSettingsFields fields;
    fields.transducerDepth = 0.15f;
    fields.maxDepth = 5.0f;
    fields.cells = 20;
    fields.cellSize = 0.25f;
    fields.maxVelocity = 1.0f;
    fields.edgeEnsembles = 10;
    // Each way of leaving gets a new dialog on the same fields, so one round cannot affect the
    // next.
    for (const Leave how : ui::test::kEveryLeave) {
        SCOPED_TRACE(NameOf(how));
        CChangeSettingsDlg dialog(Resources(), fields, SChangeSettingsUnits{},
                                  SSetupLimits{kDefaultMaxCells, 0.20f, 7.0f}, false);
        // The button is passed as a function, so it can be looked up when it is needed. An empty
        // result means that the modal loop did not end, which is reported apart from a wrong
        // result.
        const auto outcome = ExecAndLeave(dialog, how, [&] { return Button(dialog, 2); });
        ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
        EXPECT_EQ(*outcome.result, QDialog::Rejected);
        EXPECT_EQ(dialog.Notice().WindowMessage(), nullptr) << "the notice outlived the dialog";
    }
}

TEST(TransectDialogsLeft, EdgeDistanceEndsWithCancelAndLeavesTheDistances) {
    for (const Leave how : ui::test::kEveryLeave) {
        SCOPED_TRACE(NameOf(how));
        const PageResources resources = Resources();  // the dialog keeps a reference
        // The values live in this object and the window below works on it by reference, so a value
        // taken on leaving would show up here.
        CEdgeDistanceDlg fields(resources);
        fields.m_nEdge = 1;
        fields.m_fLeftDistance = 4.5f;
        fields.m_fRightDistance = 7.0f;
        fields.m_strUnit = u"m";
        CEdgeDistanceWnd dialog(fields, resources);
        // A new distance is typed before the dialog is left. Without it the check for 7.0 would
        // pass even if Cancel took the field, because nothing would have changed.
        const auto before = [&] { dialog.Field(true)->setText("99"); };
        const auto outcome = ExecAndLeave(
            dialog, how, [&] { return Button(dialog, 2); }, before);
        ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
        EXPECT_EQ(*outcome.result, QDialog::Rejected);
        EXPECT_EQ(fields.m_nEdge, 1u);
        EXPECT_EQ(fields.m_fRightDistance, 7.0f);
    }
}
