/*
 * Lets the operator edit the limits of up to three axes, with an optional AutoScale switch. The
 * page sets the fields before the dialog is first shown; the first showEvent runs OnInitDialog,
 * which fills the edits and notes the given values. OnOK and OnAutoScale read the edits back into
 * the members, and the page takes them from there with ReadFields(AxisFields&). Because
 * OnAutoScale writes members while the dialog is still open, reject has to put the noted values
 * back.
 */
#include "pages/toolkit/dialogs/axis_dialog.h"

#include "pages/toolkit/dialogs/dialog_size.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/windows.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iterator>

namespace velmora::pages {
namespace {

constexpr QSize kTemplate(160, 166);
// A value is shown with 15 significant digits, then as the operator edits it: two decimals.
constexpr std::u16string_view kFullFormat = u"%.15g";
constexpr std::u16string_view kTwoDecimals = u"%.02lf";
// What an edit reads at most.
constexpr int kMaxEntry = 32;

}  // namespace

CAxisDialog::CAxisDialog(bool showAutoScale, QWidget* parent)
    : QDialog(parent), m_bShowAutoScale(showAutoScale), m_layout(this, kTemplate) {
    setWindowTitle(QStringLiteral("Axis Settings"));
    auto group = [&](const char* title, QRect units) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);  // owned by the dialog
        // The frame is a sibling of the edits and labels, not their parent, so it goes to the
        // bottom of the stack to keep from covering them.
        box->lower();
        m_layout.Place(box, units);
    };
    auto label = [&](int id, const char* text, QRect units) {
        auto* shown = ui::AddControl<QLabel>(this, id, QRect(), QString::fromLatin1(text));
        m_layout.Place(shown, units);
        return shown;
    };
    auto edit = [&](int id, QRect units) {
        auto* field = ui::AddControl<QLineEdit>(this, id, QRect());
        field->setMaxLength(kMaxEntry);
        // Signed, since an axis limit may lie below zero.
        ui::MakeNumeric(field, ui::NumericKind::kSigned);
        m_layout.Place(field, units, ui::DialogLayout::kTouch);
        return field;
    };

    group("X-Axis", {4, 4, 150, 40});
    group("Y-Axis", {4, 46, 95, 46});
    group("Z-Axis", {4, 94, 95, 46});
    // Each value: its label, its edit and its unit, at x positions of the template and a row's y.
    struct Value {
        const char* caption;
        int captionX, captionWidth;
        int edit;
        QLineEdit** field;
        int editX, editWidth;
        int unit, unitX, unitWidth;
        int y;
    };
    // The order counts: m_units is filled by row, and OnInitDialog hands out the unit texts as x,
    // x, y, y, z, z.
    const Value values[] = {
        {"Min", 10, 18, IDC_X_MIN, &m_xMin, 30, 35, IDC_X_UNITS_MIN, 67, 15, 20},
        {"Max", 84, 18, IDC_X_MAX, &m_xMax, 102, 35, IDC_X_UNITS_MAX, 139, 14, 20},
        {"Top", 10, 22, IDC_Y_TOP, &m_yTop, 37, 33, IDC_Y_UNITS_TOP, 72, 25, 58},
        {"Bottom", 9, 27, IDC_Y_BOTTOM, &m_yBottom, 37, 33, IDC_Y_UNITS_BOTTOM, 72, 25, 74},
        {"Top", 10, 22, IDC_Z_TOP, &m_zTop, 37, 33, IDC_Z_UNITS_TOP, 72, 25, 106},
        {"Bottom", 9, 27, IDC_Z_BOTTOM, &m_zBottom, 37, 33, IDC_Z_UNITS_BOTTOM, 72, 25, 122},
    };
    for (size_t i = 0; i < std::size(values); ++i) {
        const Value& v = values[i];
        // Captions share id 0, while edits and units have ids of their own. The shift of 2 centres
        // a label 8 units high on an edit 12 high.
        label(0, v.caption, {v.captionX, v.y + 2, v.captionWidth, 8});
        *v.field = edit(v.edit, {v.editX, v.y, v.editWidth, 12});
        m_units[i] = label(v.unit, "", {v.unitX, v.y + 2, v.unitWidth, 8});
    }

    auto* ok = ui::AddControl<QPushButton>(this, 1, QRect(), QStringLiteral("OK"));
    auto* cancel = ui::AddControl<QPushButton>(this, 2, QRect(), QStringLiteral("Cancel"));
    ok->setDefault(true);
    m_layout.Place(ok, {108, 50, 44, 14}, ui::DialogLayout::kTouch);
    m_layout.Place(cancel, {108, 68, 44, 14}, ui::DialogLayout::kTouch);
    connect(ok, &QPushButton::clicked, this, &CAxisDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CAxisDialog::reject);  // nothing is read back

    m_autoScale = ui::AddControl<QCheckBox>(this, IDC_AUTOSCALE, QRect());
    m_layout.Place(m_autoScale, {106, 126, 10, 10}, ui::DialogLayout::kTouch);
    m_autoScaleLabel = label(IDC_AUTOSCALE_LABEL, "AutoScale", {118, 127, 36, 8});
    connect(m_autoScale, &QCheckBox::clicked, this, &CAxisDialog::OnAutoScale);
    // The box itself as large as the template draws it.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        // Width and height both come from the mapped height, so the box stays square when the
        // layout stretches the two directions differently.
        const int side = m_layout.Map({0, 0, 10, 10}).height();
        m_autoScale->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side));
    });

    SizeForTemplate(*this, kTemplate);
}

void CAxisDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again keeps what its edits hold; fields set after the
    // first showing do not reach them.
    if (!m_bInitialized) OnInitDialog();
}

void CAxisDialog::SetFields(const AxisFields& fields) {
    m_dXMax = fields.xMax;
    m_dXMin = fields.xMin;
    m_dYTop = fields.yTop;
    m_dYBottom = fields.yBottom;
    m_dZTop = fields.zTop;
    m_dZBottom = fields.zBottom;
    m_strXUnits = fields.xUnit;
    m_strYUnits = fields.yUnit;
    m_strZUnits = fields.zUnit;
}

// Copies the limits only; the units go in through SetFields and are not handed back.
void CAxisDialog::ReadFields(AxisFields& fields) const {
    fields.xMax = m_dXMax;
    fields.xMin = m_dXMin;
    fields.yTop = m_dYTop;
    fields.yBottom = m_dYBottom;
    fields.zTop = m_dZTop;
    fields.zBottom = m_dZBottom;
}

void CAxisDialog::OnInitDialog() {
    if (m_bInitialized) return;
    // There is no flag for the z axis: equal ends, such as 0 and 0, mean there is none. This is
    // settled once, from the values as given, so an edit that makes the ends equal does not remove
    // the axis.
    m_zAxis = m_dZTop != m_dZBottom;
    // Taken before anything can read the edits, since reject relies on it. The values go in by
    // position, maximum before minimum.
    m_given = {m_dXMax, m_dXMin, m_dYTop, m_dYBottom, m_dZTop, m_dZBottom, m_bAutoScale};
    ui::DataExchange show(ui::DataExchange::kShow);
    show.Number(m_xMax, m_dXMax, kFullFormat).Number(m_xMin, m_dXMin, kFullFormat);
    show.Number(m_yTop, m_dYTop, kFullFormat).Number(m_yBottom, m_dYBottom, kFullFormat);
    show.Number(m_zTop, m_dZTop, kFullFormat).Number(m_zBottom, m_dZBottom, kFullFormat);
    const std::u16string* units[] = {&m_strXUnits, &m_strXUnits, &m_strYUnits, &m_strYUnits, &m_strZUnits, &m_strZUnits};
    for (int i = 0; i < 6; ++i) m_units[i]->setText(QString::fromStdU16String(*units[i]));
    show.Check(m_autoScale, m_bAutoScale);

    // The second pass replaces the text of the first: 12.3456 ends up shown as 12.35.
    ui::DataExchange twoDecimals(ui::DataExchange::kShow);
    twoDecimals.Number(m_xMax, m_dXMax, kTwoDecimals).Number(m_xMin, m_dXMin, kTwoDecimals);
    twoDecimals.Number(m_yTop, m_dYTop, kTwoDecimals).Number(m_yBottom, m_dYBottom, kTwoDecimals);
    if (m_zAxis) {
        twoDecimals.Number(m_zTop, m_dZTop, kTwoDecimals).Number(m_zBottom, m_dZBottom, kTwoDecimals);
    } else {
        // Without a z axis the first pass has still written its numbers, so they are cleared here;
        // UpdateEditStates then keeps the edits disabled.
        for (QLineEdit* z : {m_zTop, m_zBottom}) {
            z->clear();
            z->setEnabled(false);
        }
    }
    UpdateControls();
    m_yTop->setFocus(Qt::OtherFocusReason);
    m_bInitialized = true;
}

void CAxisDialog::UpdateControls() {
    m_autoScale->setVisible(m_bShowAutoScale);
    m_autoScaleLabel->setVisible(m_bShowAutoScale);
    UpdateEditStates();
}

void CAxisDialog::UpdateEditStates() {
    // A hidden switch cannot lock the edits: if the dialog does not offer AutoScale, a stored
    // m_bAutoScale of 1 is ignored.
    const bool editable = !m_bShowAutoScale || m_bAutoScale == 0;
    for (QLineEdit* edit : {m_xMin, m_xMax, m_yTop, m_yBottom}) edit->setEnabled(editable);
    for (QLineEdit* edit : {m_zTop, m_zBottom}) edit->setEnabled(m_zAxis && editable);
}

// Reads the edits into the members and returns false if an entry is refused.
bool CAxisDialog::ReadFields() {
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_xMax, m_dXMax).Number(m_xMin, m_dXMin).Number(m_yTop, m_dYTop).Number(m_yBottom, m_dYBottom);
    // Without a z axis its edits are empty: its values stay as the page set them.
    if (m_zAxis) read.Number(m_zTop, m_dZTop).Number(m_zBottom, m_dZBottom);
    return read.Ok();
}

void CAxisDialog::OnAutoScale() {
    if (!m_bInitialized) return;
    // The numbers are read first, and the switch is stored only if they are accepted. With a
    // refused entry m_bAutoScale keeps its old value, so edits that were open stay open and the
    // entry can be corrected.
    if (ReadFields()) ui::DataExchange(ui::DataExchange::kRead).Check(m_autoScale, m_bAutoScale);
    UpdateEditStates();
}

// Cancel and the Escape key both end here. Before the first showing m_given has not been filled,
// so the members are then left as they are.
void CAxisDialog::reject() {
    if (m_bInitialized) {
        m_dXMax = m_given.xMax, m_dXMin = m_given.xMin, m_dYTop = m_given.yTop, m_dYBottom = m_given.yBottom;
        m_dZTop = m_given.zTop, m_dZBottom = m_given.zBottom, m_bAutoScale = m_given.autoScale;
    }
    QDialog::reject();
}

void CAxisDialog::OnOK() {
    if (!ReadFields()) return;  // the refused entry has the focus
    // Read again here, because OnAutoScale does not store the switch when an entry was refused at
    // the time of the click.
    ui::DataExchange(ui::DataExchange::kRead).Check(m_autoScale, m_bAutoScale);
    accept();
}

}  // namespace velmora::pages
