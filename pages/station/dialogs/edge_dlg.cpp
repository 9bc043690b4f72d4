#include "pages/station/dialogs/edge_dlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "pages/station/dialogs/station_dlg_model.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/text/text.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {

CEdgeDlg::CEdgeDlg(QWidget* parent) : StationDialogFrame(parent, QSize(160, 170), u"Edge of Water", 13) {
    Caption(0, u"Section Nmb.:", {5, 5, 55, 10});
    m_number = Value(IDC_EDGE_NUMBER, {62, 4, 93, 11});
    m_group = Group(IDC_EDGE_GROUP, u"Edge Section ", {3, 20, 154, 78});
    m_left = Choice(IDC_EDGE_LEFT, u"Left Edge", {8, 32, 70, 13});
    m_right = Choice(IDC_EDGE_RIGHT, u"Right Edge", {82, 32, 70, 13});
    m_type = List(IDC_EDGE_TYPE, {8, 50, 80, 14});
    m_coeff = Field(IDC_EDGE_COEFF, {95, 50, 55, 14});
    m_waterLabel = Caption(IDC_EDGE_WATER_LABEL, u"Edge of Water", {8, 77, 62, 10});
    m_distance = Field(IDC_EDGE_DISTANCE, {72, 75, 50, 14});
    Caption(IDC_EDGE_UNIT_DISTANCE, u"", {125, 77, 28, 10});
    Group(0, u"Vertical Edge Parameters", {3, 102, 154, 46});
    Caption(0, u"Edge Depth", {8, 115, 62, 10});
    m_depth = Field(IDC_EDGE_DEPTH, {72, 113, 50, 14});
    Caption(IDC_EDGE_UNIT_DEPTH, u"", {125, 115, 28, 10});
    Caption(0, u"Correction Factor", {8, 132, 62, 10});
    m_correction = Field(IDC_EDGE_CORRECTION, {72, 130, 50, 14});
    QPushButton* ok = Button(ui::IDOK, u"OK", {20, 152, 50, 16});
    QPushButton* cancel = Button(ui::IDCANCEL, u"Cancel", {90, 152, 50, 16});
    m_type->setEnabled(false);
    m_coeff->setEnabled(false);

    connect(m_left, &QRadioButton::clicked, this, [this] { OnBankClicked(0); });
    connect(m_right, &QRadioButton::clicked, this, [this] { OnBankClicked(1); });
    connect(m_type, &QComboBox::currentIndexChanged, this, &CEdgeDlg::OnTypeChanged);
    connect(ok, &QPushButton::clicked, this, &CEdgeDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void CEdgeDlg::showEvent(QShowEvent* event) {
    if (!m_opened) OnInitDialog();
    StationDialogFrame::showEvent(event);
}

void CEdgeDlg::OnInitDialog() {
    if (m_opened) return;
    m_opened = true;
    const EdgeDlgView v = OpenEdgeDlg(*this);
    ShowValue(m_number, v.numberText);
    SetCaption(ui::FindControl(this, IDC_EDGE_UNIT_DISTANCE), LengthUnit);
    SetCaption(ui::FindControl(this, IDC_EDGE_UNIT_DEPTH), LengthUnit);
    ShowEdgeType();
    (BankIndex == 0 ? m_left : m_right)->setChecked(true);
    m_left->setEnabled(v.banksEnabled);
    m_right->setEnabled(v.banksEnabled);
    SetText(m_distance, v.distanceText);
    SetText(m_depth, v.depthText);
    SetText(m_correction, v.correctionText);
    QFont bold = m_waterLabel->font();
    bold.setBold(true);
    m_waterLabel->setFont(bold);
    m_waterLabel->setAutoFillBackground(true);
    QPalette palette = m_waterLabel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    m_waterLabel->setPalette(palette);
    SetCaption(m_group, v.groupCaption);
    m_initialized = true;
}

void CEdgeDlg::ShowEdgeType() {
    const QSignalBlocker quiet(m_type);
    m_type->clear();
    for (const auto& name : EdgeTypeNames)
        m_type->addItem(QString::fromUtf16(name.data(), static_cast<qsizetype>(std::min<size_t>(name.size(), 32))));
    m_type->setCurrentIndex(EdgeType);
    const CoefficientField field = CoefficientFor(EdgeType, EdgeCoeff);
    SetText(m_coeff, field.text);
    m_coeff->setEnabled(field.enabled);
}

bool CEdgeDlg::ReadAll() {
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_distance, EdgeDistance).Number(m_depth, EdgeDepth).Number(m_correction, VelCorFactor);
    return read.Ok();
}

void CEdgeDlg::OnBankClicked(int bankIndex) {
    if (!m_initialized) return;
    SelectBank(*this, bankIndex);
    ShowEdgeType();
}

void CEdgeDlg::OnTypeChanged(int index) {
    if (!m_initialized || index < 0) return;
    if (!ReadAll()) return;
    EdgeType = index;
    const CoefficientField field = CoefficientFor(EdgeType, EdgeCoeff);
    SetText(m_coeff, field.text);
    m_coeff->setEnabled(field.enabled);
}

void CEdgeDlg::OnOK() {
    if (!ReadAll()) return;
    const auto refuse = [this](std::u16string_view hint) {
        Ask(text::Format(u"Please, enter a valid value. (Hint: %s)", std::u16string(hint)), u"Error",
            ui::MB_OK | ui::MB_ICONEXCLAMATION);
    };
    if (EdgeDepth < 0.0f) {
        refuse(u"The Depth of Water at Edge must be greater than or equal to zero");
        return;
    }
    if (VelCorFactor < 0.0f) {
        refuse(u"The Correction Factor for Velocity of Water at Edge must be greater than or equal to zero");
        return;
    }
    if (EdgeDistance != InitialEdgeDistance && StationNumber != 1) {
        const int answer = Ask(kRecalcPreviousQuestion, u"Warning", ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
        if (answer != ui::IDYES) {
            EdgeDistance = InitialEdgeDistance;
            if (EdgeDistance == 0.0f) {
                if (QWidget* ok = ui::FindControl(this, ui::IDOK)) ok->setFocus();
            } else {
                SetText(m_distance, text::Format(u"%.03lf", EdgeDistance));
            }
            return;
        }
        RecalcPrevious = 1;
    }
    IsLeftEdge = BankIndex == 0 ? 1 : 0;
    if (StationNumber == 1 || StationNumber == LastStation) StoreBankEdgeType(*this, TextOf(m_coeff));
    done(1);
}

}  // namespace velmora::pages::station
