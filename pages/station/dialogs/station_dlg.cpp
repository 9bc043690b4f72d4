#include "pages/station/dialogs/station_dlg.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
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

constexpr std::u16string_view kAngleError =
    u"Please, enter a valid value. (Hint: The Section Flow Angle must be between 0 and 180 deg)";

}  // namespace

CStationDlg::CStationDlg(QWidget* parent) : StationDialogFrame(parent, QSize(160, 200), u"Station", 13) {
    Caption(0, u"Section Nmb.:", {5, 5, 55, 10});
    m_number = Value(IDC_STN_NUMBER, {62, 4, 50, 11});
    m_edge = Check(IDC_STN_EDGE, u"Edge", {118, 3, 38, 13});
    Caption(0, u"Acq. Interval for Section: ", {5, 19, 95, 10});
    m_sampleTime = Value(IDC_STN_SAMPLE_TIME, {100, 18, 28, 11});
    Caption(0, u"sec", {131, 19, 20, 10});
    Caption(0, u"Section Flow Angle", {5, 34, 72, 10});
    m_angle = Field(IDC_STN_ANGLE, {80, 32, 45, 13});
    Caption(0, u"deg", {128, 34, 22, 10});
    Caption(0, u"Correction Factor", {5, 50, 72, 10});
    m_correction = Value(IDC_STN_CORRECTION, {80, 49, 45, 11});

    m_group = Group(IDC_STN_GROUP, u"", {3, 63, 154, 66});
    m_prevLabel = Caption(IDC_STN_PREV_LABEL, u"Previous Station", {8, 77, 70, 10});
    m_prev = Field(IDC_STN_PREV, {80, 75, 45, 13});
    m_distanceLabel = Caption(IDC_STN_DISTANCE_LABEL, u"Distance from IP", {8, 94, 70, 10});
    m_distance = Field(IDC_STN_DISTANCE, {80, 92, 45, 13});
    Caption(0, u"Next Station", {8, 111, 70, 10});
    m_next = Field(IDC_STN_NEXT, {80, 109, 45, 13});
    m_units[0] = Caption(IDC_STN_UNIT_PREV, u"", {128, 77, 26, 10});
    m_units[1] = Caption(IDC_STN_UNIT_DISTANCE, u"", {128, 94, 26, 10});
    m_units[2] = Caption(IDC_STN_UNIT_NEXT, u"", {128, 111, 26, 10});
    m_prev->setEnabled(false);

    Group(0, u"Ice", {3, 131, 154, 30});
    m_setDepth = Check(IDC_STN_SET_DEPTH, u"Set Transducer Depth", {8, 143, 80, 13});
    m_depth = Field(IDC_STN_DEPTH, {90, 143, 36, 13});
    m_depthUnit = Caption(IDC_STN_DEPTH_UNIT, u"", {128, 145, 26, 10});
    Caption(0, u"(When ready to collect data 'tap' OK)", {5, 165, 150, 10});
    QPushButton* ok = Button(ui::IDOK, u"OK", {20, 180, 50, 16});
    QPushButton* cancel = Button(ui::IDCANCEL, u"Cancel", {90, 180, 50, 16});

    connect(m_edge, &QCheckBox::clicked, this, &CStationDlg::OnEdgeClicked);
    connect(m_setDepth, &QCheckBox::clicked, this, &CStationDlg::OnSetDepthClicked);
    connect(m_distance, &QLineEdit::textChanged, this, [this] { OnDistanceChanged(); });
    connect(m_angle, &QLineEdit::textChanged, this, [this] { OnAngleChanged(); });
    connect(ok, &QPushButton::clicked, this, &CStationDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    m_distance->installEventFilter(this);
}

void CStationDlg::showEvent(QShowEvent* event) {
    if (!m_opened) OnInitDialog();
    StationDialogFrame::showEvent(event);
}

void CStationDlg::OnInitDialog() {
    if (m_opened) return;
    m_opened = true;
    const StationDlgView v = OpenStationDlg(*this);
    ShowValue(m_sampleTime, text::Format(u"%d", SampleTime), kBlack, false);
    for (QLabel* unit : m_units) SetCaption(unit, LengthUnit);
    SetCaption(m_depthUnit, LengthUnit);

    ShowValue(m_number, v.numberText);
    m_edge->setVisible(v.edgeShown);
    m_edge->setChecked(v.edgeTicked);
    m_edge->setEnabled(v.edgeEnabled);
    m_prev->setEnabled(v.prevEnabled);
    SetText(m_distance, v.distanceText);
    SetText(m_prev, v.prevText);
    SetText(m_next, v.nextText);
    SetText(m_angle, v.angleText);
    ShowValue(m_correction, v.correctionText);
    SetText(m_depth, v.depthText);
    m_setDepth->setChecked(v.depthTicked);
    m_depth->setVisible(v.depthShown);
    m_depthUnit->setVisible(v.depthShown);
    m_depth->setEnabled(v.depthEnabled);
    SetCaption(m_distanceLabel, u"Current Station");
    QFont bold = m_distanceLabel->font();
    bold.setBold(true);
    m_distanceLabel->setFont(bold);
    SetCaption(m_prevLabel, v.prevLabel);
    SetCaption(m_group, v.groupCaption);
    m_initialized = true;
}

bool CStationDlg::ReadAll() {
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_angle, SectFlowAngle).Number(m_prev, PrevDistance).Number(m_distance, Distance)
        .Number(m_next, NextDistance).Number(m_depth, TransducerDepth);
    return read.Ok();
}

void CStationDlg::ShowDistance(float value) {
    Distance = value;
    if (value == 0.0f) {
        if (QWidget* ok = ui::FindControl(this, ui::IDOK)) ok->setFocus();
        return;
    }
    SetText(m_distance, TwoDecimals(value));
}

void CStationDlg::OnEdgeClicked(bool checked) {
    if (!m_initialized || !checked || m_busy) return;
    m_busy = true;
    const int answer = Ask(u"You have indicated that you have completed the vertical measurements and are ready to "
                           u"proceed to the edge of water measurement.\nDo you wish to continue? ",
                           u"", ui::MB_YESNO | ui::MB_ICONQUESTION);
    m_busy = false;
    if (answer == ui::IDYES) done(kStationEdge);
    else m_edge->setChecked(false);
}

void CStationDlg::OnSetDepthClicked(bool checked) {
    if (!m_initialized) return;
    SetTransducerDepth = checked ? 1 : 0;
    m_depth->setVisible(checked);
    m_depthUnit->setVisible(checked);
    m_depth->setEnabled(checked && StationNumber == 2);
}

void CStationDlg::OnDistanceChanged() {
    if (!m_initialized || m_busy) return;
    // What the proposal of the next station needs: reading the other fields here would refuse an
    // empty one and take the focus from the field being typed in.
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_prev, PrevDistance).Number(m_distance, Distance);
    if (!read.Ok()) return;
    if (StationNumber >= 3 && AgainstDirection(*this)) return;
    NextDistance = Distance + (Distance - PrevDistance);
    SetText(m_next, TwoDecimals(NextDistance));
    m_distance->setFocus();
}

void CStationDlg::OnDistanceLeft() {
    if (!m_initialized || m_busy || StationNumber < 3) return;
    if (!ReadAll()) return;
    m_busy = true;
    if (Distance != InitialDistance) {
        if (Ask(kRecalcPreviousQuestion, u"Warning", ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES) {
            m_busy = false;
            ShowDistance(InitialDistance);
            return;
        }
        RecalcPrevious = 1;
    } else {
        RecalcPrevious = 0;
    }
    if (AgainstDirection(*this)) {
        Ask(u"The measure point entered is behind the previous measure point and will result in a station "
            u"insertion!\nThis is not allowed.",
            u"Error", ui::MB_OK | ui::MB_ICONEXCLAMATION);
        m_busy = false;
        ShowDistance(InitialDistance);
        return;
    }
    m_busy = false;
}

void CStationDlg::OnAngleChanged() {
    if (!m_initialized || m_busy) return;
    const float before = SectFlowAngle;
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_angle, SectFlowAngle);
    if (!read.Ok()) {
        m_angle->setFocus();
        return;
    }
    if (ValidFlowAngle(SectFlowAngle)) {
        ShowValue(m_correction, CorrectionFactorText(SectFlowAngle));
        return;
    }
    m_busy = true;
    Ask(kAngleError, u"Error", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    SectFlowAngle = before;
    SetText(m_angle, TwoDecimals(SectFlowAngle));
    m_busy = false;
}

void CStationDlg::OnOK() {
    const auto blank = [this](QLineEdit* field, std::u16string_view what) {
        if (!TextOf(field).empty()) return false;
        Ask(text::Format(u"Please, enter a valid value. (Hint: The %s cannot be blank)", std::u16string(what)), u"Error",
            ui::MB_OK | ui::MB_ICONEXCLAMATION);
        field->setFocus();
        return true;
    };
    if (blank(m_distance, u"Current Station") || blank(m_next, u"Next Station")) return;
    if (!ReadAll()) return;
    if (!ValidFlowAngle(SectFlowAngle)) {
        Ask(kAngleError, u"Error", ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    DistanceIncreasing = Distance > PrevDistance ? 1 : 0;
    done(1);
}

bool CStationDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_distance && event->type() == QEvent::FocusOut) {
        // Leaving the field for another control; a box or another window taking the focus is not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) OnDistanceLeft();
    }
    return StationDialogFrame::eventFilter(watched, event);
}

}  // namespace velmora::pages::station
