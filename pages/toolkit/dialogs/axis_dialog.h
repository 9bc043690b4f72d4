// CAxisDialog: the limits of a graph's x axis, y axis and optional z axis (the right-hand axis of a
// two-axis graph) with their units, and optionally an AutoScale check box that switches the edits
// off. A z axis whose top equals its bottom means the graph has none: its edits are disabled and
// empty, and its values are kept as they are.
//
//     ui::RunModal(owner, [&](QWidget* parent) {
//         auto dialog = std::make_unique<CAxisDialog>(true, parent);
//         dialog->m_dXMin = ...; dialog->m_strXUnits = u"m"; ...
//         return dialog;
//     }, [&](CAxisDialog& dialog, int result) {
//         if (result == QDialog::Accepted) { ... dialog.m_dXMin ... dialog.m_bAutoScale ... }
//     });
#pragma once

#include "pages/toolkit/dialogs/axis_fields.h"
#include "platform/ui/dialog_layout.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::pages {

class CAxisDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the template.
    enum : int {
        IDC_Y_TOP = 4401, IDC_Y_BOTTOM = 4402, IDC_Y_UNITS_TOP = 4403, IDC_Y_UNITS_BOTTOM = 4404,
        IDC_Z_TOP = 4405, IDC_Z_UNITS_TOP = 4406, IDC_Z_BOTTOM = 4407, IDC_Z_UNITS_BOTTOM = 4408,
        IDC_X_MIN = 4409, IDC_X_MAX = 4410, IDC_X_UNITS_MIN = 4411, IDC_X_UNITS_MAX = 4412,
        IDC_AUTOSCALE = 4413, IDC_AUTOSCALE_LABEL = 4414,
    };

    explicit CAxisDialog(bool showAutoScale, QWidget* parent = nullptr);

    double m_dXMax = 0.0;
    double m_dXMin = 0.0;
    std::u16string m_strXUnits;
    double m_dYTop = 0.0;
    double m_dYBottom = 0.0;
    std::u16string m_strYUnits;
    double m_dZTop = 0.0;
    double m_dZBottom = 0.0;
    std::u16string m_strZUnits;
    int32_t m_bAutoScale = 1;
    const bool m_bShowAutoScale;
    bool m_bInitialized = false;

    // The limits and units from a page's fields, before the dialog is shown.
    void SetFields(const AxisFields& fields);
    // The limits as the operator left them (the units stay the page's).
    void ReadFields(AxisFields& fields) const;

    // The values written to the controls; runs by itself when the dialog is first shown.
    void OnInitDialog();
    // OK: every field read back; the dialog closes only when every entry reads.
    void OnOK();

    // Cancel: every field as the page set it (a click on AutoScale has read the edits back).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnAutoScale();
    // Reads every control into its field (the z edits only for a z axis); false, with the refused
    // edit beeping and holding the focus, when an entry does not read as a number.
    bool ReadFields();
    void UpdateControls();
    void UpdateEditStates();

    ui::DialogLayout m_layout;
    bool m_zAxis = false;
    struct Values {
        double xMax, xMin, yTop, yBottom, zTop, zBottom;
        int32_t autoScale;
    } m_given{};  // the fields as the page set them  // the graph has a z axis (its top and bottom differ when the dialog opens)
    QLineEdit *m_xMin, *m_xMax, *m_yTop, *m_yBottom, *m_zTop, *m_zBottom;
    QLabel* m_units[6];
    QCheckBox* m_autoScale;
    QLabel* m_autoScaleLabel;
};

}  // namespace velmora::pages
