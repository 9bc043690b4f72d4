// CEstimatedSectionDlg: a section estimated instead of measured. The operator enters a depth and a
// velocity correction factor and sees the estimated discharge from the previous section's average
// velocity. Run from the processing thread through ui::RunModal.
#pragma once

#include <utility>
#include <vector>

#include "pages/station/dialogs/dialog_frame.h"
#include "pages/station/dialogs/estimated_section_model.h"

class QLabel;
class QLineEdit;

namespace velmora::pages::station {

enum EstimatedSectionDlgControl {
    IDC_EST_NUMBER = 1301, IDC_EST_DEPTH, IDC_EST_CORRECTION, IDC_EST_Q, IDC_EST_PREV_VELOCITY, IDC_EST_PREV_DEPTH,
    IDC_EST_PREV_Q, IDC_EST_ACCUM_Q
};

class CEstimatedSectionDlg : public StationDialogFrame, public EstimatedSectionDlgData {
    Q_OBJECT

public:
    explicit CEstimatedSectionDlg(QWidget* parent = nullptr);
    void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEstimate();

    QLineEdit* m_depth;
    QLineEdit* m_correction;
    CLabelCtrl* m_estimate;
    std::vector<std::pair<QLabel*, int>> m_unitLabels;
    bool m_opened = false;
};

}  // namespace velmora::pages::station
