// The four station dialogs driven as the operator would, through the layer's scripted dialog
// responder and message boxes: proposals and field rules of the station dialog, the edge dialog's
// banks and checks, the section result's warnings, the estimate; and a result dialog run from a
// worker as the processing thread runs it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <thread>

#include "pages/station/dialogs/edge_dlg.h"
#include "pages/station/dialogs/estimated_section_dlg.h"
#include "pages/station/dialogs/section_result_dlg.h"
#include "pages/station/dialogs/station_dlg.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/dialog_exits.h"
#include "tests/platform/ui/ui_test_env.h"

using namespace velmora;
using namespace velmora::pages::station;

namespace {

constexpr double kFeet = 3.280839895013123;

std::u16string Text(QDialog& d, int id) { return ui::FindControl<QLineEdit>(&d, id)->text().toStdU16String(); }
std::u16string Value(QDialog& d, int id) { return ui::FindControl<CLabelCtrl>(&d, id)->m_item.m_strText; }
void Type(QDialog& d, int id, const char* text) { ui::FindControl<QLineEdit>(&d, id)->setText(QString::fromUtf8(text)); }
void Leave(QDialog& d, int id) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(ui::FindControl(&d, id), &out);
}
// Taps a button; the dialog's result when that ended it, -1 when it stayed open.
int Tap(QDialog& d, int id) {
    ui::FindControl<QAbstractButton>(&d, id)->click();
    return d.isVisible() ? -1 : d.result();
}

// Runs a dialog built by `fill` with `operate` in the operator's place; the result it ends with.
template <typename Dialog>
int Operate(const std::function<void(Dialog&)>& fill, const std::function<int(Dialog&)>& operate,
        const std::function<void(Dialog&)>& read = nullptr) {
    const auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        dialog.show();
        return operate(static_cast<Dialog&>(dialog));
    });
    const int result = ui::RunModal(
        0,
        [&](QWidget* parent) {
            auto dialog = std::make_unique<Dialog>(parent);
            fill(*dialog);
            return dialog;
        },
        [&](Dialog& dialog, int) {
            if (read) read(dialog);
        });
    ui::SetDialogResponder(previous);
    return result;
}

// Station 3 of an open measurement with increasing distances: previous 1.7 m, here 3.3 m.
void ThirdStation(CStationDlg& d, double factor) {
    static const std::vector<float> table = {0.5f, 1.7f, 3.3f, 0.0f};
    d.StationNumber = 3;
    d.LastStation = -1;
    d.StationDistances = table;
    d.LengthFactor = factor;
    d.LengthUnit = factor == 1.0 ? u"m" : u"ft";
    d.DistanceIncreasing = 1;
    d.SampleTime = 40;
    d.SectFlowAngle = 10.0f;
}

TEST(StationDlg, AnUntouchedDistanceAsksNothingInEitherUnits) {
    for (const double factor : {1.0, kFeet}) {
        ui::ScriptedMessageBoxes boxes;
        uint8_t recalc = 9;
        float distance = 0;
        const int result = Operate<CStationDlg>(
            [&](CStationDlg& d) { ThirdStation(d, factor); },
            [&](CStationDlg& d) {
                Leave(d, IDC_STN_DISTANCE);
                return Tap(d, ui::IDOK);
            },
            [&](CStationDlg& d) {
                recalc = d.RecalcPrevious;
                distance = d.Distance;
            });
        EXPECT_EQ(result, 1) << factor;
        EXPECT_TRUE(boxes.Seen().empty()) << factor;
        EXPECT_EQ(recalc, 0) << factor;
        EXPECT_NEAR(distance / factor, 3.3, 0.005) << factor;
    }
}

TEST(StationDlg, AMovedDistanceAsksToRecalculateThePreviousStation) {
    // Yes: the previous station is to be computed again.
    {
        ui::ScriptedMessageBoxes boxes{ui::IDYES};
        uint8_t recalc = 0;
        const int result = Operate<CStationDlg>(
            [&](CStationDlg& d) { ThirdStation(d, kFeet); },
            [&](CStationDlg& d) {
                Type(d, IDC_STN_DISTANCE, "11.5");
                Leave(d, IDC_STN_DISTANCE);
                return Tap(d, ui::IDOK);
            },
            [&](CStationDlg& d) { recalc = d.RecalcPrevious; });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(recalc, 1);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].caption, u"Warning");
        EXPECT_EQ(boxes.Seen()[0].defaultAnswer, ui::IDNO);
        EXPECT_EQ(boxes.Seen()[0].text.substr(0, 39), u"The current measurement point entered i");
    }
    // No: the proposal comes back.
    ui::ScriptedMessageBoxes boxes{ui::IDNO};
    std::u16string shown;
    Operate<CStationDlg>([&](CStationDlg& d) { ThirdStation(d, kFeet); },
                     [&](CStationDlg& d) {
                         Type(d, IDC_STN_DISTANCE, "11.5");
                         Leave(d, IDC_STN_DISTANCE);
                         shown = Text(d, IDC_STN_DISTANCE);
                         return Tap(d, ui::IDCANCEL);
                     });
    EXPECT_EQ(shown, u"10.83");
}

TEST(StationDlg, DirectionOfTheStations) {
    // Station 4 with increasing distances, previous at 6 m, proposed 8 m.
    const auto fourth = [](CStationDlg& d) {
        static const std::vector<float> table = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f};
        d.StationNumber = 4;
        d.LastStation = -1;
        d.StationDistances = table;
        d.DistanceIncreasing = 1;
    };
    // A larger distance proposes the next station as far again.
    std::u16string next;
    Operate<CStationDlg>(fourth, [&](CStationDlg& d) {
        Type(d, IDC_STN_DISTANCE, "7.5");
        next = Text(d, IDC_STN_NEXT);
        return Tap(d, ui::IDCANCEL);
    });
    EXPECT_EQ(next, u"9.00");
    // A smaller one, behind the previous station, is not allowed: the proposal comes back.
    ui::ScriptedMessageBoxes boxes{ui::IDYES, ui::IDOK};
    std::u16string shown;
    Operate<CStationDlg>(fourth, [&](CStationDlg& d) {
        Type(d, IDC_STN_DISTANCE, "5");
        EXPECT_EQ(Text(d, IDC_STN_NEXT), u"10.00");  // against the direction: no new proposal
        Leave(d, IDC_STN_DISTANCE);
        shown = Text(d, IDC_STN_DISTANCE);
        return Tap(d, ui::IDCANCEL);
    });
    EXPECT_EQ(shown, u"8.00");
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[1].text,
              u"The measure point entered is behind the previous measure point and will result in a station "
              u"insertion!\nThis is not allowed.");
    EXPECT_EQ(boxes.Seen()[1].icon, ui::MessageBoxIcon::Exclamation);
}

TEST(StationDlg, FlowAngleBlankFieldsAndTheWayToTheEdge) {
    ui::ScriptedMessageBoxes boxes{ui::IDOK, ui::IDOK, ui::IDOK, ui::IDNO, ui::IDYES};
    std::u16string factor, restored;
    const int result = Operate<CStationDlg>([&](CStationDlg& d) { ThirdStation(d, 1.0); }, [&](CStationDlg& d) {
        Type(d, IDC_STN_ANGLE, "180");
        factor = Value(d, IDC_STN_CORRECTION);
        Type(d, IDC_STN_ANGLE, "180.5");
        restored = Text(d, IDC_STN_ANGLE);
        Type(d, IDC_STN_DISTANCE, "");
        EXPECT_EQ(Tap(d, ui::IDOK), -1);
        Type(d, IDC_STN_DISTANCE, "3.3");
        Type(d, IDC_STN_NEXT, "");
        EXPECT_EQ(Tap(d, ui::IDOK), -1);
        // The verticals are done: No keeps the dialog, Yes ends it for the closing edge.
        auto* edge = ui::FindControl<QCheckBox>(&d, IDC_STN_EDGE);
        edge->click();
        EXPECT_FALSE(edge->isChecked());
        edge->click();
        return d.isVisible() ? -1 : d.result();
    });
    EXPECT_EQ(factor, u"-1.00");
    EXPECT_EQ(restored, u"180.00");
    EXPECT_EQ(result, kStationEdge);
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].text, u"Please, enter a valid value. (Hint: The Section Flow Angle must be between 0 and 180 deg)");
    EXPECT_EQ(seen[1].text, u"Please, enter a valid value. (Hint: The Current Station cannot be blank)");
    EXPECT_EQ(seen[2].text, u"Please, enter a valid value. (Hint: The Next Station cannot be blank)");
    EXPECT_EQ(seen[3].icon, ui::MessageBoxIcon::Question);
}

TEST(StationDlg, EscapeCancels) {
    EXPECT_EQ(Operate<CStationDlg>([](CStationDlg& d) { ThirdStation(d, 1.0); },
                               [](CStationDlg& d) {
                                   d.reject();
                                   return d.result();
                               }),
              2);
}

// The closing edge of a measurement started at the left bank, 10 ft from the initial point.
void ClosingEdge(CEdgeDlg& d) {
    d.StationNumber = 7;
    d.LastStation = 7;
    d.IsLeftEdge = 0;
    d.EdgeDistance = 3.048f;
    d.LengthFactor = kFeet;
    d.LengthUnit = u"ft";
    d.LeftEdgeType = 1;
    d.RightEdgeType = 3;
    d.RightEdgeCoeff = 0.3f;
}

TEST(EdgeDlg, TheClosingEdgesBankAndCoefficient) {
    ui::ScriptedMessageBoxes boxes;
    int32_t type = 0, left = 0;
    float coefficient = 0, distance = 0;
    const int result = Operate<CEdgeDlg>(ClosingEdge,
                                     [&](CEdgeDlg& d) {
                                         auto* right = ui::FindControl<QRadioButton>(&d, IDC_EDGE_RIGHT);
                                         EXPECT_TRUE(right->isChecked());
                                         EXPECT_FALSE(right->isEnabled());
                                         EXPECT_EQ(Value(d, IDC_EDGE_NUMBER), u"7 of 7 (End Edge)");
                                         EXPECT_EQ(Text(d, IDC_EDGE_COEFF), u"0.300");
                                         Type(d, IDC_EDGE_COEFF, "0.45");
                                         return Tap(d, ui::IDOK);
                                     },
                                     [&](CEdgeDlg& d) {
                                         type = d.RightEdgeType;
                                         coefficient = d.RightEdgeCoeff;
                                         left = d.IsLeftEdge;
                                         distance = d.EdgeDistance;
                                     });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.Seen().empty());  // the untouched distance asks nothing
    EXPECT_EQ(type, 3);
    EXPECT_EQ(coefficient, 0.45f);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(distance, 10.0f);
}

TEST(EdgeDlg, ChecksBeforeOK) {
    // A negative depth and a negative factor are refused; the dialog stays.
    ui::ScriptedMessageBoxes boxes{ui::IDOK, ui::IDOK, ui::IDNO, ui::IDYES};
    uint8_t recalc = 0;
    const int result = Operate<CEdgeDlg>(ClosingEdge,
                                     [&](CEdgeDlg& d) {
                                         Type(d, IDC_EDGE_DEPTH, "-0.5");
                                         EXPECT_EQ(Tap(d, ui::IDOK), -1);
                                         Type(d, IDC_EDGE_DEPTH, "0.5");
                                         Type(d, IDC_EDGE_CORRECTION, "-1");
                                         EXPECT_EQ(Tap(d, ui::IDOK), -1);
                                         Type(d, IDC_EDGE_CORRECTION, "0.9");
                                         // A moved closing edge: No restores it, Yes recalculates.
                                         Type(d, IDC_EDGE_DISTANCE, "12");
                                         EXPECT_EQ(Tap(d, ui::IDOK), -1);
                                         EXPECT_EQ(Text(d, IDC_EDGE_DISTANCE), u"10.000");
                                         Type(d, IDC_EDGE_DISTANCE, "12");
                                         return Tap(d, ui::IDOK);
                                     },
                                     [&](CEdgeDlg& d) { recalc = d.RecalcPrevious; });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(recalc, 1);
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].text,
              u"Please, enter a valid value. (Hint: The Depth of Water at Edge must be greater than or equal to zero)");
    EXPECT_EQ(seen[1].text, u"Please, enter a valid value. (Hint: The Correction Factor for Velocity of Water at Edge "
                            u"must be greater than or equal to zero)");
    EXPECT_EQ(seen[2].caption, u"Warning");
}

TEST(EdgeDlg, TheStartingEdgeChoosesItsBank) {
    int32_t left = 1, type = -1;
    Operate<CEdgeDlg>(
        [](CEdgeDlg& d) {
            d.StationNumber = 1;
            d.LastStation = -1;
            d.IsLeftEdge = 1;
            d.LeftEdgeType = 0;
            d.RightEdgeType = 2;
        },
        [&](CEdgeDlg& d) {
            EXPECT_EQ(Text(d, IDC_EDGE_COEFF), u"(1.0)");
            ui::FindControl<QRadioButton>(&d, IDC_EDGE_RIGHT)->click();
            EXPECT_EQ(Text(d, IDC_EDGE_COEFF), u"(0.91)");
            EXPECT_FALSE(ui::FindControl(&d, IDC_EDGE_COEFF)->isEnabled());
            return Tap(d, ui::IDOK);
        },
        [&](CEdgeDlg& d) {
            left = d.IsLeftEdge;
            type = d.RightEdgeType;
        });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(type, 2);
}

TEST(SectionResultDlg, WarningsAndButtonsAsShown) {
    const auto fill = [](double percent, int pings) {
        return [=](CSectionResultDlg& d) {
            d.StationNumber = 4;
            d.ValidPings = pings;
            d.StationQ = 0.6f;
            d.PercentRatedQ = percent;
            d.DischargeUnit = u"m\u00B3/s";
        };
    };
    const int result = Operate<CSectionResultDlg>(fill(6.0, 38), [](CSectionResultDlg& d) {
        EXPECT_EQ(ui::FindControl<CLabelCtrl>(&d, IDC_RESULT_VALUE_FIRST + int{kRowCalculatedQ})->m_item.GetTextColor(), kRed);
        EXPECT_EQ(Value(d, IDC_RESULT_WARNING), u"Warning: Discharge > 5% of Rated Q\r\nRecommend Reduce Section Distance!");
        return Tap(d, IDC_RESULT_CREATE);
    });
    EXPECT_EQ(result, kCreateSection);
    Operate<CSectionResultDlg>(fill(5.0, 0), [](CSectionResultDlg& d) {
        EXPECT_EQ(ui::FindControl<CLabelCtrl>(&d, IDC_RESULT_VALUE_FIRST + int{kRowCalculatedQ})->m_item.GetTextColor(), kBlack);
        EXPECT_EQ(Value(d, IDC_RESULT_WARNING), u"");
        EXPECT_FALSE(ui::FindControl(&d, IDC_RESULT_ACCEPT)->isEnabled());
        return Tap(d, IDC_RESULT_REJECT);
    });
}

TEST(EstimatedSectionDlg, TheEstimateFollowsTheFields) {
    float estimated = 0, depth = 0, factor = 0;
    const int result = Operate<CEstimatedSectionDlg>(
        [](CEstimatedSectionDlg& d) {
            d.StationNumber = 5;
            d.PrevAvgVelocity = 0.4f;
            d.SectionWidth = 2.0f;
            d.Depth = 1.2f;
        },
        [](CEstimatedSectionDlg& d) {
            EXPECT_EQ(Value(d, IDC_EST_NUMBER), u"5 (Estimated)");
            EXPECT_EQ(Text(d, IDC_EST_DEPTH), u"1.200");
            EXPECT_EQ(Value(d, IDC_EST_Q), u"0.000");
            Type(d, IDC_EST_DEPTH, "1.5");
            Type(d, IDC_EST_CORRECTION, "0.9");
            EXPECT_EQ(Value(d, IDC_EST_Q), u"1.080");
            Type(d, IDC_EST_DEPTH, "0");
            EXPECT_EQ(Value(d, IDC_EST_Q), u"1.080");
            Type(d, IDC_EST_DEPTH, "1.5");
            return Tap(d, ui::IDOK);
        },
        [&](CEstimatedSectionDlg& d) {
            estimated = d.EstimatedQ;
            depth = d.Depth;
            factor = d.VelCorFactor;
        });
    EXPECT_EQ(result, 1);
    EXPECT_NEAR(estimated, 1.08f, 1e-6);
    EXPECT_EQ(depth, 1.5f);
    EXPECT_EQ(factor, 0.9f);
}

// Each station dialog left without its OK in its own modal loop: Cancel (the section result has
// none), Escape and the window's close end it at once with Cancel's answer (2; for the section
// result the station is repeated).
TEST(StationDialogsLeft, CancelEscapeAndCloseEndEachWithCancel) {
    struct DialogCase {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        bool hasCancel;
    };
    const DialogCase cases[] = {
        {"station",
         [] {
             auto d = std::make_unique<CStationDlg>();
             ThirdStation(*d, 1.0);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         true},
        {"edge",
         [] {
             auto d = std::make_unique<CEdgeDlg>();
             ClosingEdge(*d);
             return std::unique_ptr<QDialog>(std::move(d));
         },
         true},
        {"estimated section",
         [] {
             auto d = std::make_unique<CEstimatedSectionDlg>();
             d->StationNumber = 5;
             d->PrevAvgVelocity = 0.4f;
             d->SectionWidth = 2.0f;
             d->Depth = 1.2f;
             return std::unique_ptr<QDialog>(std::move(d));
         },
         true},
        {"section result",
         [] {
             auto d = std::make_unique<CSectionResultDlg>();
             d->StationNumber = 4;
             d->ValidPings = 38;
             d->StationQ = 0.6f;
             d->PercentRatedQ = 2.0;
             d->DischargeUnit = u"m\u00B3/s";
             return std::unique_ptr<QDialog>(std::move(d));
         },
         false},
    };
    for (const DialogCase& c : cases) {
        for (const ui::test::Leave how : ui::test::kEveryLeave) {
            if (!c.hasCancel && how == ui::test::Leave::kCancel) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + ui::test::NameOf(how));
            ui::ScriptedMessageBoxes boxes;  // a question on the way is answered, not waited for
            const std::unique_ptr<QDialog> dialog = c.make();
            const auto outcome = ui::test::ExecAndLeave(
                *dialog, how, [&] { return ui::FindControl<QAbstractButton>(dialog.get(), ui::IDCANCEL); });
            ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
            EXPECT_EQ(*outcome.result, 2);
            EXPECT_FALSE(dialog->isVisible());
        }
    }
}

TEST(SectionResultDlg, RunFromAWorkerAsTheProcessingThreadRunsIt) {
    const auto previous = ui::SetDialogResponder([](QDialog& dialog) {
        dialog.show();
        return Tap(dialog, IDC_RESULT_ACCEPT);
    });
    int result = 0;
    std::thread worker([&] {
        result = ui::RunModal(ui::kActiveWindow, [](QWidget* parent) {
            auto d = std::make_unique<CSectionResultDlg>(parent);
            d->ValidPings = 12;
            return d;
        });
    });
    EXPECT_TRUE(ui::test::JoinPumping(worker));
    ui::SetDialogResponder(previous);
    EXPECT_EQ(result, kAcceptData);
}

}  // namespace
