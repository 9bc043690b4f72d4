// The four station dialogs over a window of a handheld's size and of a laptop's, at the device
// pixel ratios of QT_SCALE_FACTOR 1, 1.5 and 2 (CTest runs this program once per factor): every
// control inside the dialog, every control one taps a touch target, every caption and value whole.
// With VELMORA_SCREENSHOT_DIR set, each dialog is saved there as a PNG.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "pages/station/dialogs/edge_dlg.h"
#include "pages/station/dialogs/estimated_section_dlg.h"
#include "pages/station/dialogs/section_result_dlg.h"
#include "pages/station/dialogs/station_dlg.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "tests/platform/ui/ui_test_env.h"

using namespace velmora;
using namespace velmora::pages::station;

namespace {

std::unique_ptr<StationDialogFrame> Make(const std::string& which, QWidget* owner) {
    static const std::vector<float> table = {0.5f, 2.5f, 4.5f, 6.5f, 8.5f, 10.5f};
    if (which == "station") {
        auto d = std::make_unique<CStationDlg>(owner);
        d->StationNumber = 3;
        d->LastStation = 6;
        d->StationDistances = table;
        d->LeftDistance = 0.5f;
        d->RightDistance = 10.5f;
        d->IPOnLeftBank = 1;
        d->SampleTime = 40;
        d->SectFlowAngle = 12.5f;
        d->SetTransducerDepth = 1;
        d->TransducerDepth = 0.15f;
        d->LengthUnit = u"m";
        return d;
    }
    if (which == "edge") {
        auto d = std::make_unique<CEdgeDlg>(owner);
        d->StationNumber = 6;
        d->LastStation = 6;
        d->EdgeDistance = 12.25f;
        d->EdgeDepth = 0.35f;
        d->VelCorFactor = 0.9f;
        d->RightEdgeType = 3;
        d->RightEdgeCoeff = 0.7f;
        d->LengthUnit = u"m";
        return d;
    }
    if (which == "result") {
        auto d = std::make_unique<CSectionResultDlg>(owner);
        d->StationNumber = 4;
        d->ValidPings = 38;
        d->StationQ = 1.234f;
        d->PrevAccumQ = 12.5f;
        d->AvgVelocity = 0.612f;
        d->AvgDepth = 1.45f;
        d->PercentRatedQ = 6.2;
        d->CoefOfVariation = 12.9;
        d->FlowAngle = 0.2;
        d->FlowDirStdDev = 22.4;
        d->DischargeUnit = u"m\u00B3/s";
        d->VelocityUnit = u"m/s";
        d->LengthUnit = u"m";
        return d;
    }
    auto d = std::make_unique<CEstimatedSectionDlg>(owner);
    d->StationNumber = 5;
    d->Depth = 1.45f;
    d->PrevQ = 1.234f;
    d->PrevAvgVelocity = 0.612f;
    d->PrevAvgDepth = 1.45f;
    d->SectionWidth = 2.0f;
    d->AccumQ = 13.734f;
    d->VelCorFactor = 0.9f;
    d->DischargeUnit = u"m\u00B3/s";
    d->VelocityUnit = u"m/s";
    d->LengthUnit = u"m";
    return d;
}

// Room a control leaves around its text.
double Inset(const QWidget* w) {
    if (qobject_cast<const QGroupBox*>(w)) return 12;
    if (qobject_cast<const QAbstractButton*>(w)) return 8;
    if (qobject_cast<const QLineEdit*>(w)) return 6;
    return 0;
}

using View = std::tuple<const char*, QSize>;
class DialogScreenshots : public ::testing::TestWithParam<View> {};

TEST_P(DialogScreenshots, EverythingInsideTouchTargetsAndWholeTexts) {
    const auto [which, device] = GetParam();
    QWidget owner;
    owner.show();
    const double ratio = owner.devicePixelRatioF();
    owner.resize(std::lround(device.width() / ratio), std::lround(device.height() / ratio));
    QCoreApplication::processEvents();
    auto dialog = Make(which, &owner);
    dialog->FitTo(&owner);
    dialog->show();
    QCoreApplication::processEvents();
    const std::string view = std::string(which) + " " + std::to_string(device.width()) + "x" +
                             std::to_string(device.height()) + " at " + std::to_string(ratio);
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        const QString name = QString("station-%1-%2x%3-ratio-%4.png").arg(which).arg(device.width()).arg(device.height()).arg(ratio);
        dialog->grab().save(QDir(QString::fromUtf8(folder)).filePath(name));
    }
    EXPECT_LE(dialog->width(), owner.width()) << view;
    EXPECT_LE(dialog->height(), owner.height()) << view;

    const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(dialog.get())).MinimumTouchTarget();
    const QRect inside = dialog->rect();
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog.get()) || w->parentWidget() != dialog.get()) continue;
        const std::string name = w->metaObject()->className();
        EXPECT_TRUE(inside.contains(w->geometry())) << view << ": " << name << " leaves the dialog";
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) {
            EXPECT_GE(std::min(w->width(), w->height()), touch - 1) << view << ": " << name << " is too small to tap";
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap()) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text().replace("&&", "&");
        if (auto* group = qobject_cast<QGroupBox*>(w)) text = group->title();
        if (auto* value = qobject_cast<CLabelCtrl*>(w); value && !(value->m_uFormat & ui::DT_WORDBREAK))
            text = QString::fromStdU16String(value->m_item.m_strText);
        if (text.isEmpty()) continue;
        QFont font = w->font();
        if (auto* value = qobject_cast<CLabelCtrl*>(w); value && value->m_item.IsBold()) font.setBold(true);
        const double wide = QFontMetricsF(font).horizontalAdvance(text) + Inset(w);
        if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QPushButton*>(w)) continue;  // checks and choices wrap their box
        EXPECT_LE(wide, w->width() + 1.0) << view << ": \"" << text.toStdString() << "\" is cut (" << wide << " in " << w->width() << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, DialogScreenshots,
                         ::testing::Combine(::testing::Values("station", "edge", "result", "estimate"),
                                            ::testing::Values(QSize(480, 640), QSize(1280, 800))));

}  // namespace
