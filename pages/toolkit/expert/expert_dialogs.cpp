/*
 * Shows the axis dialog modally, copying the fields in before it opens and back out after OK.
 */
#include "pages/toolkit/expert/expert_dialogs.h"

#include "pages/toolkit/dialogs/axis_dialog.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

// The caller's fields are captured by reference and written only on acceptance, so cancelling
// leaves them as they were.
bool RunProfileAxisDialog(Handle32 owner, ProfileAxisFields& fields) {
    bool accepted = false;
    ui::RunModal(
        owner,
        [&](QWidget* parent) {
            auto dialog = std::make_unique<CAxisDialog>(false, parent);
            dialog->m_dXMin = fields.xMin;
            dialog->m_dXMax = fields.xMax;
            // The unit texts only go in; they are not read back.
            dialog->m_strXUnits = fields.xUnit;
            dialog->m_dYTop = fields.yTop;
            dialog->m_dYBottom = fields.yBottom;
            dialog->m_strYUnits = fields.yUnit;
            return dialog;
        },
        [&](CAxisDialog& dialog, int result) {
            if (result != QDialog::Accepted) return;
            accepted = true;
            fields.xMin = dialog.m_dXMin;
            fields.xMax = dialog.m_dXMax;
            fields.yTop = dialog.m_dYTop;
            fields.yBottom = dialog.m_dYBottom;
        });
    // Still false when the dialog ended in any way but Accepted.
    return accepted;
}

}  // namespace velmora::pages
