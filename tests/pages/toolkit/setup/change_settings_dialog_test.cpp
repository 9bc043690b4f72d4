// The Change Settings dialog on the screen: an impossible depth in red, the low-noise controls
// beside a narrowed group, Accept's questions and refusals played by a scripted operator, the
// information notice, and the dialog over a handheld and a laptop screen (CTest runs the
// screenshots again at device pixel ratios 1.5 and 2).
#include "pages/toolkit/setup/change_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

#include "pages/toolkit/setup/setup_resources.h"
#include "platform/ui/message_box.h"
#include "platform/ui/metrics.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/dialogs/dialog_test_support.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

namespace cs = change_settings;

// Drives the real dialog through a callback that types, clicks and presses Accept, then checks the
// widgets, the dialog result and the message boxes it raised. RunDialog builds the dialog from
// fields in metres and passes it to the callback; a test that needs the model's final state calls
// the scripted runner itself with a further callback. ScriptedMessageBoxes has to exist before the
// dialog runs, since it supplies the answers and keeps what was shown. The last suite repeats the
// layout checks over an owner window of each screen size.
PageResources Resources() {
    auto module = ui::ResourceModule::Register(u"ChangeSettingsDialogTest");
    AddSetupPageResources(*module);
    return PageResources(module);
}

// Fields in metres.
SChangeSettingsFields Fields(float transducer, float depth, int32_t cells, float cellSize, float velocity = 1.0f) {
    // What is not set here, such as the magnetic variation, keeps the default of the struct.
    SChangeSettingsFields f;
    f.transducerDepth = transducer;
    f.maxDepth = depth;
    f.cells = cells;
    f.cellSize = cellSize;
    f.maxVelocity = velocity;
    f.edgeEnsembles = 10;
    return f;
}

// Runs the dialog over owner with the operator's part played by `operate`; the dialog's result.
int RunDialog(const SChangeSettingsFields& fields, const std::function<int(CChangeSettingsDlg&)>& operate,
        QWidget* owner = nullptr, bool lowNoise = false) {
    // The empty third argument is the callback that reads the model out; these tests need only the
    // result. The operator callback's own return value is what they compare, hence the closing
    // d.result() in most of them.
    return dialogtest::RunScripted<CChangeSettingsDlg>(
        [&](QWidget* parent) {
            return std::make_unique<CChangeSettingsDlg>(Resources(), fields, SChangeSettingsUnits{},
                                                        SSetupLimits{kDefaultMaxCells, 0.20f, 7.0f}, lowNoise, parent);
        },
        operate, {}, owner);
}

// Whether a widget shows pure red ink anywhere.
bool ShowsRed(QWidget* widget) {
    // Grabbing renders the widget as it would be painted, so this tests the colour a user sees and
    // not a palette or a flag.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The margins let slightly blended text edges count as red, while white (255, 255,
            // 255) fails on green and black text fails on red.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

class ChangeSettingsDialog : public ::testing::Test {
protected:
    // No desktop session here: the notice shows in the dialog.
    static void SetUpTestSuite() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
};

TEST_F(ChangeSettingsDialog, AnImpossibleDepthTurnsRedAndAcceptNamesTheLimit) {
    ui::ScriptedMessageBoxes boxes;
    const int result = RunDialog(Fields(0.2f, 2.0f, 20, 0.10f), [](CChangeSettingsDlg& d) {
        QLineEdit* depth = d.Edit(cs::kIdcMaxDepth);
        // The starting column is 2.0 - 0.2 = 1.8 m, within the 7.0 m limit, so red found later
        // comes from the edit that follows.
        EXPECT_FALSE(ShowsRed(depth));
        depth->setText(QStringLiteral("8.0"));  // W = 7.8 m
        EXPECT_TRUE(d.Model().MaxDepthMarked());
        EXPECT_TRUE(ShowsRed(depth));
        EXPECT_FALSE(ShowsRed(d.Edit(cs::kIdcTransducerDepth)));
        d.OnAccept();
        EXPECT_EQ(d.focusWidget(), depth);
        return d.result();
    });
    // An unfinished QDialog has result 0, which is Rejected, so this shows that Accept did not go
    // through.
    EXPECT_EQ(result, QDialog::Rejected);
    // Fatal on purpose: the next check indexes the first box and must not run on an empty list.
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer "
                                    u"immersion depth must not be negative nor greater than 7.0m )");
}

TEST_F(ChangeSettingsDialog, ShallowSlowWaterOffersLowNoiseBesideANarrowerGroup) {
    ui::ScriptedMessageBoxes boxes;
    SChangeSettingsFields accepted;
    bool lowNoise = false;
    const int result = dialogtest::RunScripted<CChangeSettingsDlg>(
        [&](QWidget* parent) {
            // Opens on a column of 2.0 - 0.1 = 1.9 m, too deep for low noise although the velocity
            // of 0.2 is slow enough. The box is therefore hidden until the depth is edited.
            return std::make_unique<CChangeSettingsDlg>(Resources(), Fields(0.1f, 2.0f, 20, 0.10f, 0.2f),
                                                        SChangeSettingsUnits{}, SSetupLimits{30, 0.20f, 7.0f}, false,
                                                        parent);
        },
        [&](CChangeSettingsDlg& d) {
            EXPECT_FALSE(d.LowNoiseBox()->isVisible());
            // The width is taken before the edit, because showing the low-noise box is what
            // narrows the group.
            const int wide = d.CalculatedGroup()->width();
            d.Edit(cs::kIdcMaxDepth)->setText(QStringLiteral("0.85"));  // W = 0.75 m
            EXPECT_TRUE(d.LowNoiseBox()->isVisible());
            EXPECT_LT(d.CalculatedGroup()->width(), wide);
            EXPECT_LT(d.CalculatedGroup()->geometry().right(), d.LowNoiseBox()->geometry().left());
            d.LowNoiseBox()->click();
            // Low noise divides the whole column by the count: 0.75 / 20 = 0.0375, cut to 0.03 and
            // raised by one centimetre to 0.04.
            EXPECT_EQ(d.Edit(cs::kIdcCellSize)->text(), QStringLiteral("0.04"));
            d.OnAccept();
            return d.result();
        },
        [&](CChangeSettingsDlg& d) {
            // Copied into locals because the dialog belongs to the runner and is out of reach once
            // it returns.
            accepted = d.Model().Fields();
            lowNoise = d.Model().LowNoise();
        });
    EXPECT_EQ(result, QDialog::Accepted);
    // 20 cells of 0.04 m span 0.80 m, more than the column of 0.75 m, so Accept has no question to
    // ask.
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_TRUE(lowNoise);
    EXPECT_FLOAT_EQ(accepted.maxDepth, 0.85f);
    EXPECT_FLOAT_EQ(accepted.cellSize, 0.04f);
}

TEST_F(ChangeSettingsDialog, CellsShortOfTheBottomAreAcceptedOnlyAfterYes) {
    // Each pass has its own box script, so exactly one question is expected per answer.
    for (int answer : {ui::IDNO, ui::IDYES}) {
        ui::ScriptedMessageBoxes boxes{answer};
        // 10 cells of 0.10 m span about 1 m of a 1.9 m column, which is allowed but has to be
        // confirmed.
        const int result = RunDialog(Fields(0.1f, 2.0f, 10, 0.10f), [](CChangeSettingsDlg& d) {
            d.OnAccept();
            return d.result();
        });
        EXPECT_EQ(result, answer == ui::IDYES ? QDialog::Accepted : QDialog::Rejected);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].caption, u"Warning");
        // No is the default, so a stray Enter does not accept a layout that misses the bottom.
        EXPECT_EQ(boxes.Seen()[0].defaultAnswer, ui::IDNO);
    }
}

TEST_F(ChangeSettingsDialog, AFieldThatDoesNotReadKeepsTheDialogOpenWithItsFocus) {
    ui::ScriptedMessageBoxes boxes;
    const int result = RunDialog(Fields(0.1f, 2.0f, 20, 0.10f), [](CChangeSettingsDlg& d) {
        // Default opens ticked because 20 cells of 0.10 m is what it would propose for 1.9 m. This
        // click unticks it, and without that the count could not be edited.
        d.DefaultBox()->click();  // the cell edits open
        d.Edit(cs::kIdcCells)->setText(QString());
        d.OnAccept();
        EXPECT_EQ(d.focusWidget(), d.Edit(cs::kIdcCells));
        return d.result();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // An empty edit is refused silently: only the focus shows which field is at fault.
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(ChangeSettingsDialog, TheNoticeShowsInTheDialogUntilItCloses) {
    ui::ScriptedMessageBoxes boxes;
    // A QPointer turns null if the label is destroyed, so the visibility check below cannot follow
    // a stale pointer.
    QPointer<QLabel> message;
    RunDialog(Fields(0.1f, 2.0f, 20, 0.10f), [&](CChangeSettingsDlg& d) {
        EXPECT_FALSE(d.Notice().OnDesktop());
        message = d.Notice().WindowMessage();
        EXPECT_TRUE(message && message->isVisible());
        // ASSERT_TRUE cannot be used here: it returns without a value, and this lambda returns an
        // int.
        if (message) {
            EXPECT_TRUE(message->text().contains(QStringLiteral("Change Settings Info...")));
        }
        d.reject();
        EXPECT_EQ(d.Notice().WindowMessage(), nullptr);
        return d.result();
    });
}

class ChangeSettingsOnAScreen : public ::testing::TestWithParam<QSize> {
protected:
    static void SetUpTestSuite() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void SetUp() override {
        // The parameter is in device pixels but a widget is sized in device-independent ones, so
        // 480 x 640 becomes 240 x 320 at a ratio of 2.
        owner.resize(views::Fill(owner, GetParam()));
        owner.show();
    }
    QWidget owner;
};

// The fields give a column of 0.75 m at a velocity of 0.2 with low noise on, so that the low-noise
// box is shown and the layout is tested at its fullest.
TEST_P(ChangeSettingsOnAScreen, EveryControlFitsAndWhatOneTapsIsLargeEnough) {
    ui::ScriptedMessageBoxes boxes;
    RunDialog(
        Fields(0.1f, 0.85f, 20, 0.04f, 0.2f),
        [&](CChangeSettingsDlg& d) {
            EXPECT_LE(d.width(), owner.width());
            EXPECT_LE(d.height(), owner.height());
            // Direct children only, because their geometry is in the dialog's coordinates; deeper
            // ones are placed relative to their own parent.
            for (QWidget* child : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Hidden controls take no room, and the notice is left out of the fit.
                if (child->isVisible() && child != d.Notice().WindowMessage()) {
                    EXPECT_TRUE(d.rect().contains(child->geometry())) << ui::ControlId(child);
                }
            }
            const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(&d)).MinimumTouchTarget();
            for (uint32_t id : {cs::kIdcEdgeEnsembles, cs::kIdcMagneticVariation, cs::kIdcTransducerDepth,
                                cs::kIdcMaxDepth, cs::kIdcMaxVelocity, cs::kIdcCells, cs::kIdcCellSize, cs::kIdcDefault,
                                cs::kIdcLowNoise, 1u, 2u}) {
                const QWidget* control = ui::FindControl(&d, id);
                EXPECT_NE(control, nullptr) << id;
                if (control) {
                    EXPECT_GE(control->height(), touch) << id;
                }
            }
            // Set after the measurements, so that the saved picture also shows a marked field.
            d.Edit(cs::kIdcTransducerDepth)->setText(QStringLiteral("1.5"));  // below the bottom: red
            views::Save(d, "change-settings", GetParam());
            return QDialog::Rejected;
        },
        &owner, true);
}

INSTANTIATE_TEST_SUITE_P(Screens, ChangeSettingsOnAScreen, views::kScreens, views::ScreenName);

}  // namespace
}  // namespace velmora::pages
