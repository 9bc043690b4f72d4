/*
 * Sets the line edit up for unsigned numbers when it is constructed.
 */
#include "pages/toolkit/controls/numeric_edit.h"

#include "platform/ui/data_exchange.h"

CNumericEdit::CNumericEdit(QWidget* parent) : QLineEdit(parent) {
    velmora::ui::MakeNumeric(this, velmora::ui::NumericKind::kUnsigned);
}
