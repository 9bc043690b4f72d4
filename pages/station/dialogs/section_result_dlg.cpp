#include "pages/station/dialogs/section_result_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

// The rows of the template, top to bottom: caption, which unit, value row.
enum class Unit { kNone, kDischarge, kVelocity, kLength, kPercent, kDegrees };
struct Row {
    const char16_t* caption;
    Unit unit;
    SectionResultRow value;
};
constexpr Row kRecorded[] = {
    {u"Calculated Discharge", Unit::kDischarge, kRowCalculatedQ},
    {u"Calc Dischg % Rated Q", Unit::kPercent, kRowPercentRatedQ},
    {u"Avg Velocity", Unit::kVelocity, kRowAvgVelocity},
    {u"Coeff of Variation", Unit::kPercent, kRowCoefOfVariation},
    {u"Avg Depth", Unit::kLength, kRowAvgDepth},
    {u"Number of Valid Pings", Unit::kNone, kRowValidPings},
    {u"Section Flow Angle CF", Unit::kNone, kRowFlowAngleCF},
    {u"Std. Dev. Flow Direction", Unit::kDegrees, kRowFlowDirStdDev},
};
constexpr Row kPast[] = {
    {u"Prev Section Disch", Unit::kDischarge, kRowPrevSectionQ},
    {u"Accum Section Disch", Unit::kDischarge, kRowAccumSectionQ},
};
constexpr int kRowHeight = 12;

}  // namespace

CSectionResultDlg::CSectionResultDlg(QWidget* parent)
    : StationDialogFrame(parent, QSize(160, 200), u"Section Result", 14) {
    Group(IDC_RESULT_GROUP, u"Recorded Data for Section: xxx", {3, 2, 154, 110});
    int y = 14;
    for (const Row& row : kRecorded) {
        Caption(0, row.caption, {7, y + 1, 80, 10});
        Value(IDC_RESULT_VALUE_FIRST + static_cast<int>(row.value), {88, y, 42, 11});
        m_unitLabels.push_back({Caption(0, u"", {132, y + 1, 23, 10}), static_cast<int>(row.unit)});
        y += kRowHeight;
    }
    Group(0, u"Past Discharge Data", {3, 114, 154, 34});
    y = 125;
    for (const Row& row : kPast) {
        Caption(0, row.caption, {7, y + 1, 80, 10});
        Value(IDC_RESULT_VALUE_FIRST + static_cast<int>(row.value), {88, y, 42, 11});
        m_unitLabels.push_back({Caption(0, u"", {132, y + 1, 23, 10}), static_cast<int>(row.unit)});
        y += kRowHeight;
    }
    Value(IDC_RESULT_WARNING, {3, 150, 154, 22})->m_uFormat = ui::DT_CENTER | ui::DT_WORDBREAK;
    QPushButton* accept = Button(IDC_RESULT_ACCEPT, u"Accept Data", {1, 177, 46, 18});
    QPushButton* create = Button(IDC_RESULT_CREATE, u"Create Section", {48, 177, 55, 18});
    QPushButton* reject = Button(IDC_RESULT_REJECT, u"Reject && Repeat", {104, 177, 55, 18});
    connect(accept, &QPushButton::clicked, this, [this] { done(kAcceptData); });
    connect(create, &QPushButton::clicked, this, [this] { done(kCreateSection); });
    connect(reject, &QPushButton::clicked, this, [this] { done(kRejectRepeat); });
}

void CSectionResultDlg::showEvent(QShowEvent* event) {
    if (!m_opened) OnInitDialog();
    StationDialogFrame::showEvent(event);
}

void CSectionResultDlg::OnInitDialog() {
    if (m_opened) return;
    m_opened = true;
    for (const auto& [label, unit] : m_unitLabels) {
        switch (static_cast<Unit>(unit)) {
            case Unit::kDischarge: SetCaption(label, DischargeUnit); break;
            case Unit::kVelocity: SetCaption(label, VelocityUnit); break;
            case Unit::kLength: SetCaption(label, LengthUnit); break;
            case Unit::kPercent: SetCaption(label, u"%"); break;
            case Unit::kDegrees: SetCaption(label, u"\u00B0"); break;
            case Unit::kNone: break;
        }
    }
    const SectionResultView v = ShowSectionResult(*this);
    SetCaption(ui::FindControl(this, IDC_RESULT_GROUP), v.groupCaption);
    for (int row = 0; row < kSectionResultRows; ++row)
        ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_RESULT_VALUE_FIRST + row), v.values[row].text,
                  v.values[row].red ? kRed : kBlack);
    ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_RESULT_WARNING), v.warning, kRed, false);
    ui::FindControl(this, IDC_RESULT_ACCEPT)->setEnabled(v.acceptEnabled);
    ui::FindControl(this, IDC_RESULT_CREATE)->setEnabled(v.createEnabled);
    m_initialized = true;
}

}  // namespace velmora::pages::station
