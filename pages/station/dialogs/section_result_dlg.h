// CSectionResultDlg: a processed station's results, to accept, to reject and repeat, or to replace
// by an estimated section (results 1, 2, 4). Run from the processing thread through ui::RunModal.
#pragma once

#include <vector>

#include "pages/station/dialogs/dialog_frame.h"
#include "pages/station/dialogs/section_result_model.h"

namespace velmora::pages::station {

enum SectionResultDlgControl {
    IDC_RESULT_GROUP = 1201, IDC_RESULT_VALUE_FIRST,  // the values follow in SectionResultRow order
    IDC_RESULT_WARNING = IDC_RESULT_VALUE_FIRST + kSectionResultRows, IDC_RESULT_ACCEPT, IDC_RESULT_CREATE,
    IDC_RESULT_REJECT
};

class CSectionResultDlg : public StationDialogFrame, public SectionResultDlgData {
    Q_OBJECT

public:
    explicit CSectionResultDlg(QWidget* parent = nullptr);
    void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct UnitLabel {
        QLabel* label;
        int unit;
    };
    std::vector<UnitLabel> m_unitLabels;
    bool m_opened = false;
};

}  // namespace velmora::pages::station
