// CStationDlg: before each vertical, where the operator is to stand (the distance from the
// initial point, with the previous and the next station), the section flow angle, an optional
// transducer depth, and the way out to the closing edge when the verticals are done.
//
//     ui::RunModal(window, [&](QWidget* parent) {
//         auto dlg = std::make_unique<CStationDlg>(parent);
//         dlg->StationNumber = n; ...; return dlg;
//     }, [&](CStationDlg& dlg, int result) { if (result == 1) distance = dlg.Distance / factor; });
#pragma once

#include "pages/station/dialogs/dialog_frame.h"
#include "pages/station/dialogs/station_dlg_model.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace velmora::pages::station {

// Controls of the station dialog (besides OK 1 and Cancel 2).
enum StationDlgControl {
    IDC_STN_NUMBER = 1001, IDC_STN_EDGE, IDC_STN_SAMPLE_TIME, IDC_STN_ANGLE, IDC_STN_CORRECTION, IDC_STN_GROUP,
    IDC_STN_PREV_LABEL, IDC_STN_PREV, IDC_STN_DISTANCE_LABEL, IDC_STN_DISTANCE, IDC_STN_NEXT, IDC_STN_SET_DEPTH,
    IDC_STN_DEPTH, IDC_STN_DEPTH_UNIT, IDC_STN_UNIT_PREV, IDC_STN_UNIT_DISTANCE, IDC_STN_UNIT_NEXT
};

class CStationDlg : public StationDialogFrame, public StationDlgData {
    Q_OBJECT

public:
    explicit CStationDlg(QWidget* parent = nullptr);

    // Runs the opening: the proposal, the fields and captions (the dialog calls it when it is
    // shown; callable before for a look without running it).
    void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ReadAll();
    void ShowDistance(float value);  // a restored distance, "%.02lf" (0 keeps the text)
    void OnEdgeClicked(bool checked);
    void OnSetDepthClicked(bool checked);
    void OnDistanceChanged();
    void OnDistanceLeft();
    void OnAngleChanged();
    void OnOK();

    CLabelCtrl* m_number;
    QCheckBox* m_edge;
    CLabelCtrl* m_sampleTime;
    QLineEdit* m_angle;
    CLabelCtrl* m_correction;
    QGroupBox* m_group;
    QLabel* m_prevLabel;
    QLineEdit* m_prev;
    QLabel* m_distanceLabel;
    QLineEdit* m_distance;
    QLineEdit* m_next;
    QCheckBox* m_setDepth;
    QLineEdit* m_depth;
    QLabel* m_depthUnit;
    QLabel* m_units[3];
    bool m_opened = false;
    bool m_busy = false;  // a handler's own questions and field changes do not call it again
};

}  // namespace velmora::pages::station
