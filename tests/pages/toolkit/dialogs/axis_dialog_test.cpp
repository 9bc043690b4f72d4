// The axis settings dialog run as a page runs it, answered by a scripted responder: two decimals
// shown and read back, the z axis without a range, AutoScale, Cancel, and an entry that is no
// number.
#include "pages/toolkit/dialogs/axis_dialog.h"

#include "tests/pages/toolkit/dialogs/dialog_test_support.h"

#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::pages;

namespace {

// RunAxisDialog fills this struct by position when it reads a dialog back, so the member order
// must match the list there. The defaults give x max and both y ends more than two decimals, so
// rounding shows (123.456 becomes 123.46), and give z two different ends, so it counts as having a
// range.
struct Axes {
    double xMin = 0, xMax = 123.456, yTop = 9.876, yBottom = 1.23456, zTop = 2.25, zBottom = 0.5;
    int32_t autoScale = 1;
};

// Runs the dialog with the axes; `operate` plays the operator on the shown dialog and returns the
// result it ended with. The dialog's fields after the run come back in `out`.
int RunAxisDialog(bool offer, const Axes& in, const std::function<int(CAxisDialog&)>& operate, Axes* out = nullptr,
                  QWidget* owner = nullptr) {
    // RunScripted takes three callbacks: one builds the dialog, one plays the operator, one reads
    // the dialog's fields afterwards. The value returned here is the result the operator's part
    // ended with.
    return dialogtest::RunScripted<CAxisDialog>(
        [&](QWidget* parent) {
            // The fields are set before the dialog is shown. They fill the edits, and they are
            // also the values that must come back after Cancel.
            auto dialog = std::make_unique<CAxisDialog>(offer, parent);
            dialog->m_dXMin = in.xMin, dialog->m_dXMax = in.xMax, dialog->m_strXUnits = u"m";
            dialog->m_dYTop = in.yTop, dialog->m_dYBottom = in.yBottom, dialog->m_strYUnits = u"m/s";
            dialog->m_dZTop = in.zTop, dialog->m_dZBottom = in.zBottom, dialog->m_strZUnits = u"m\u00B3/s";
            dialog->m_bAutoScale = in.autoScale;
            return dialog;
        },
        operate,
        [&](CAxisDialog& dialog) {
            // Reads the dialog's members, not the text of its edits, so a test sees what the
            // dialog stored or restored. Callers that pass no `out` skip this.
            if (out)
                *out = Axes{dialog.m_dXMin, dialog.m_dXMax, dialog.m_dYTop, dialog.m_dYBottom, dialog.m_dZTop,
                            dialog.m_dZBottom, dialog.m_bAutoScale};
        },
        owner);
}

QLineEdit* Edit(CAxisDialog& d, int id) { return ui::FindControl<QLineEdit>(&d, id); }
QString Text(CAxisDialog& d, int id) { return Edit(d, id)->text(); }
// click() runs the button's handlers before it returns, so result() already reflects them. Id 1 is
// OK and 2 is Cancel; when OK is refused the dialog stays open and the result is not Accepted.
int Press(CAxisDialog& d, int id) {
    ui::FindControl<QPushButton>(&d, id)->click();
    return d.result();
}

// All six edits, for checks that treat them alike; the AutoScale test picks the two z ids out
// again by comparison.
constexpr int kEdits[] = {CAxisDialog::IDC_X_MIN, CAxisDialog::IDC_X_MAX, CAxisDialog::IDC_Y_TOP,
                          CAxisDialog::IDC_Y_BOTTOM, CAxisDialog::IDC_Z_TOP, CAxisDialog::IDC_Z_BOTTOM};

}  // namespace

TEST(AxisDialog, ValuesShowWithTwoDecimalsAndReadBackRoundedWhenOkIsPressedWithoutEditing) {
    Axes after;
    const int result = RunAxisDialog(false, Axes{}, [](CAxisDialog& d) {
        EXPECT_EQ(Text(d, CAxisDialog::IDC_X_MIN), "0.00");
        EXPECT_EQ(Text(d, CAxisDialog::IDC_X_MAX), "123.46");
        EXPECT_EQ(Text(d, CAxisDialog::IDC_Y_TOP), "9.88");
        EXPECT_EQ(Text(d, CAxisDialog::IDC_Y_BOTTOM), "1.23");
        EXPECT_EQ(Text(d, CAxisDialog::IDC_Z_TOP), "2.25");
        EXPECT_EQ(Text(d, CAxisDialog::IDC_Z_BOTTOM), "0.50");
        EXPECT_EQ(ui::FindControl<QLabel>(&d, CAxisDialog::IDC_Y_UNITS_BOTTOM)->text(), "m/s");
        EXPECT_EQ(ui::FindControl<QLabel>(&d, CAxisDialog::IDC_Z_UNITS_TOP)->text(), QString::fromUtf8("m\u00B3/s"));
        EXPECT_EQ(d.focusWidget(), Edit(d, CAxisDialog::IDC_Y_TOP));
        EXPECT_TRUE(d.m_bInitialized);
        return Press(d, 1);
    }, &after);
    EXPECT_EQ(result, QDialog::Accepted);
    // OK stores the number the edit shows even where nobody typed: 123.456 went in, "123.46" was
    // shown, 123.46 comes out.
    EXPECT_DOUBLE_EQ(after.xMax, 123.46);
    EXPECT_DOUBLE_EQ(after.yTop, 9.88);
    EXPECT_DOUBLE_EQ(after.yBottom, 1.23);
    EXPECT_DOUBLE_EQ(after.zBottom, 0.5);
}

TEST(AxisDialog, AZAxisWithoutRangeShowsTwoDisabledEmptyEditsAndKeepsItsValues) {
    // No range means equal ends, not ends of zero; the 3.0 pass covers equal ends that are not 0.
    for (const double z : {0.0, 3.0}) {
        Axes in;
        in.zTop = in.zBottom = z;
        Axes after;
        const int result = RunAxisDialog(false, in, [](CAxisDialog& d) {
            for (int id : {CAxisDialog::IDC_Z_TOP, CAxisDialog::IDC_Z_BOTTOM}) {
                EXPECT_FALSE(Edit(d, id)->isEnabled());
                EXPECT_TRUE(Text(d, id).isEmpty());
            }
            EXPECT_TRUE(Edit(d, CAxisDialog::IDC_Y_TOP)->isEnabled());
            return Press(d, 1);
        }, &after);
        EXPECT_EQ(result, QDialog::Accepted) << "an axis without z can be confirmed";
        // OK must leave the disabled z edits out: their text is empty, and reading it as a number
        // would refuse the entry or lose the 3.0.
        EXPECT_EQ(after.zTop, z);
        EXPECT_EQ(after.zBottom, z);
    }
}

TEST(AxisDialog, AutoScaleOnDisablesEveryEditAndUntickingItEnablesTheAxesThatHaveARange) {
    struct Case {
        double zTop, zBottom;
        bool zEnabled;
    };
    // The second case has equal z ends, so unticking the box must bring back the x and y edits but
    // not the z ones.
    for (const Case c : {Case{2.25, 0.5, true}, Case{0.0, 0.0, false}}) {
        Axes in;
        in.zTop = c.zTop, in.zBottom = c.zBottom;
        Axes after;
        RunAxisDialog(true, in, [&](CAxisDialog& d) {
            auto* box = ui::FindControl<QCheckBox>(&d, CAxisDialog::IDC_AUTOSCALE);
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(ui::FindControl<QLabel>(&d, CAxisDialog::IDC_AUTOSCALE_LABEL)->isVisible());
            EXPECT_TRUE(box->isChecked());
            for (int id : kEdits) EXPECT_FALSE(Edit(d, id)->isEnabled()) << id;
            // The box starts ticked because autoScale defaults to 1. The click updates the edits
            // at once, so the loop below can check them directly.
            box->click();  // unticked
            for (int id : kEdits) {
                const bool z = id == CAxisDialog::IDC_Z_TOP || id == CAxisDialog::IDC_Z_BOTTOM;
                EXPECT_EQ(Edit(d, id)->isEnabled(), z ? c.zEnabled : true) << id;
            }
            return Press(d, 1);
        }, &after);
        EXPECT_EQ(after.autoScale, 0);
    }
    // Without the offer the box is hidden and the edits are there to edit.
    RunAxisDialog(false, Axes{}, [](CAxisDialog& d) {
        EXPECT_FALSE(ui::FindControl<QCheckBox>(&d, CAxisDialog::IDC_AUTOSCALE)->isVisible());
        // autoScale is still 1 in this run, yet the edits are enabled: the flag locks them only
        // when AutoScale is offered.
        for (int id : kEdits) EXPECT_TRUE(Edit(d, id)->isEnabled()) << id;
        return Press(d, 2);
    });
}

TEST(AxisDialog, CancelLeavesEveryFieldAsThePageSetIt) {
    Axes after;
    const int result = RunAxisDialog(true, Axes{}, [](CAxisDialog& d) {
        // This click makes the dialog store its edits, so x max is already the rounded 123.46
        // before anything is typed. The exact comparison with 123.456 below therefore shows that
        // Cancel restores the page's value and does not merely skip the later entries.
        ui::FindControl<QCheckBox>(&d, CAxisDialog::IDC_AUTOSCALE)->click();
        Edit(d, CAxisDialog::IDC_X_MAX)->setText("500");
        Edit(d, CAxisDialog::IDC_Y_TOP)->setText("7");
        return Press(d, 2);
    }, &after);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(after.xMax, 123.456);
    EXPECT_EQ(after.yTop, 9.876);
    EXPECT_EQ(after.autoScale, 1) << "the click read the fields back; Cancel gives the page's values again";
}

TEST(AxisDialog, AnEntryThatIsNoNumberBeepsKeepsTheFocusAndTheDialogOpen) {
    int beeps = 0;
    // Counts only sounds with an empty name, the comparison adding 0 or 1. The observer holds a
    // reference to the local `beeps`, so the previous one must be put back before this test
    // returns.
    const auto previous = ui::SetSoundObserver([&](const ui::Sound& sound) { beeps += sound.name.empty(); });
    Axes after;
    const int result = RunAxisDialog(false, Axes{}, [&](CAxisDialog& d) {
        Edit(d, CAxisDialog::IDC_X_MAX)->setText("50");
        // A number followed by other characters must be refused as a whole, not read as 1.5.
        Edit(d, CAxisDialog::IDC_Y_BOTTOM)->setText("1.5x");
        EXPECT_NE(Press(d, 1), QDialog::Accepted);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(d.focusWidget(), Edit(d, CAxisDialog::IDC_Y_BOTTOM));
        EXPECT_EQ(d.m_dXMax, 50.0) << "entries before the refused one are stored";
        // The same dialog is still running, so correcting the one refused entry is enough for the
        // second OK to end it.
        Edit(d, CAxisDialog::IDC_Y_BOTTOM)->setText("2.5");
        return Press(d, 1);
    }, &after);
    ui::SetSoundObserver(previous);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(after.yBottom, 2.5);
}
