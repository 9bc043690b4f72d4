// CEdgeDlg: at the starting and at the closing edge of water, the edge's distance from the initial
// point, the depth of water at the edge and the velocity correction factor, with the bank's edge
// type and coefficient.
#pragma once

#include "pages/station/dialogs/dialog_frame.h"
#include "pages/station/dialogs/edge_dlg_model.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace velmora::pages::station {

enum EdgeDlgControl {
    IDC_EDGE_NUMBER = 1101, IDC_EDGE_GROUP, IDC_EDGE_LEFT, IDC_EDGE_RIGHT, IDC_EDGE_TYPE, IDC_EDGE_COEFF,
    IDC_EDGE_WATER_LABEL, IDC_EDGE_DISTANCE, IDC_EDGE_DEPTH, IDC_EDGE_CORRECTION, IDC_EDGE_UNIT_DISTANCE,
    IDC_EDGE_UNIT_DEPTH
};

class CEdgeDlg : public StationDialogFrame, public EdgeDlgData {
    Q_OBJECT

public:
    explicit CEdgeDlg(QWidget* parent = nullptr);
    void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool ReadAll();
    void ShowEdgeType();
    void OnBankClicked(int bankIndex);
    void OnTypeChanged(int index);
    void OnOK();

    CLabelCtrl* m_number;
    QGroupBox* m_group;
    QRadioButton* m_left;
    QRadioButton* m_right;
    QComboBox* m_type;
    QLineEdit* m_coeff;
    QLabel* m_waterLabel;
    QLineEdit* m_distance;
    QLineEdit* m_depth;
    QLineEdit* m_correction;
    bool m_opened = false;
};

}  // namespace velmora::pages::station
