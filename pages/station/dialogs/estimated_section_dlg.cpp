#include "pages/station/dialogs/estimated_section_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/text/text.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

enum Unit { kLength, kVelocity, kDischarge };

std::u16string Three(double value) { return text::Format(u"%.03lf", value); }

}  // namespace

CEstimatedSectionDlg::CEstimatedSectionDlg(QWidget* parent)
    : StationDialogFrame(parent, QSize(160, 170), u"Estimated Section", 14) {
    Caption(0, u"Section Nmb.:", {5, 5, 55, 10});
    Value(IDC_EST_NUMBER, {62, 4, 93, 11});
    Group(0, u"Estimated Section Parameters", {3, 19, 154, 62});
    Caption(0, u"Depth", {8, 33, 72, 10});
    m_depth = Field(IDC_EST_DEPTH, {82, 31, 45, 13});
    m_unitLabels.emplace_back(Caption(0, u"", {130, 33, 25, 10}), kLength);
    Caption(0, u"Velocity Correction Factor", {8, 49, 72, 18});
    m_correction = Field(IDC_EST_CORRECTION, {82, 49, 45, 13});
    Caption(0, u"Estimated Discharge", {8, 66, 72, 10});
    m_estimate = Value(IDC_EST_Q, {82, 65, 45, 11});
    m_unitLabels.emplace_back(Caption(0, u"", {130, 66, 25, 10}), kDischarge);

    Group(0, u"Previous Section", {3, 84, 154, 62});
    const struct {
        const char16_t* caption;
        int id;
        Unit unit;
    } rows[] = {{u"Avg Velocity", IDC_EST_PREV_VELOCITY, kVelocity},
                {u"Avg Depth", IDC_EST_PREV_DEPTH, kLength},
                {u"Discharge", IDC_EST_PREV_Q, kDischarge},
                {u"Accum Discharge", IDC_EST_ACCUM_Q, kDischarge}};
    int y = 96;
    for (const auto& row : rows) {
        Caption(0, row.caption, {8, y + 1, 72, 10});
        Value(row.id, {82, y, 45, 11});
        m_unitLabels.emplace_back(Caption(0, u"", {130, y + 1, 25, 10}), row.unit);
        y += 12;
    }
    QPushButton* ok = Button(ui::IDOK, u"OK", {20, 151, 50, 16});
    QPushButton* cancel = Button(ui::IDCANCEL, u"Cancel", {90, 151, 50, 16});
    connect(m_depth, &QLineEdit::textChanged, this, [this] { UpdateEstimate(); });
    connect(m_correction, &QLineEdit::textChanged, this, [this] { UpdateEstimate(); });
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void CEstimatedSectionDlg::showEvent(QShowEvent* event) {
    if (!m_opened) OnInitDialog();
    StationDialogFrame::showEvent(event);
}

void CEstimatedSectionDlg::OnInitDialog() {
    if (m_opened) return;
    m_opened = true;
    for (const auto& [label, unit] : m_unitLabels)
        SetCaption(label, unit == kLength ? LengthUnit : unit == kVelocity ? VelocityUnit : DischargeUnit);
    ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_EST_NUMBER), text::Format(u"%d (Estimated)", StationNumber));
    SetText(m_depth, Three(Depth));
    SetText(m_correction, text::Format(u"%.02lf", VelCorFactor));
    ShowValue(m_estimate, Three(EstimatedQ));
    ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_EST_PREV_Q), Three(PrevQ));
    ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_EST_PREV_VELOCITY), Three(PrevAvgVelocity));
    ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_EST_PREV_DEPTH), Three(PrevAvgDepth));
    ShowValue(ui::FindControl<CLabelCtrl>(this, IDC_EST_ACCUM_Q), Three(AccumQ));
    m_initialized = true;
}

void CEstimatedSectionDlg::UpdateEstimate() {
    if (!m_initialized) return;
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_depth, Depth).Number(m_correction, VelCorFactor);
    if (!read.Ok()) return;
    if (station::UpdateEstimate(*this)) ShowValue(m_estimate, Three(EstimatedQ));
}

}  // namespace velmora::pages::station
