/*
 * Asks the operator for a starting edge and the distance to each bank, with an on-screen keypad
 * for touch use. DoModal runs the window on the fields of the CEdgeDistanceDlg object: they are
 * copied into the controls when the window is first shown and written back when OK is tapped, so
 * the caller sets them before the call and reads them after IDOK. Keypad taps become key events
 * sent to the current target field, which follows both the radio buttons and the keyboard focus.
 */
#include "pages/transect/datacollection/edge_distance_dlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/toolkit/dialogs/dialog_size.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "platform/com/runtime.h"
#include "platform/text/text.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::datacollection;

namespace {

// The rectangles passed to m_layout.Place use the same template units as this size, so a control
// moved or added has to stay within 160 by 166.
constexpr QSize kTemplate(160, 166);
// The index is shared with m_keys, kKeys, kKeyIcons and kKeyCharacters, so all must keep one order
// and m_keys may not outgrow this table. Index 10, the 0 key, is row 3, column 1: y = 61 + 3 * 24
// = 133, x = 52.
constexpr QRect kKeyPlaces[12] = {
    {27, 61, 21, 20},  {52, 61, 20, 20},  {77, 61, 20, 20},    // 1 2 3
    {27, 85, 20, 20},  {52, 85, 20, 20},  {77, 85, 20, 20},    // 4 5 6
    {27, 109, 20, 20}, {52, 109, 20, 20}, {77, 109, 20, 20},   // 7 8 9
    {27, 133, 20, 20}, {52, 133, 20, 20}, {77, 133, 20, 20},   // . 0 backspace
};
constexpr DWORD kNotEnoughMemory = 14;

QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

}  // namespace

// The window works directly on this object's fields, so the callback that follows the run has
// nothing to copy back.
int CEdgeDistanceDlg::DoModal(velmora::Handle32 owner) {
    const int result = ui::RunModal(
        owner, [&](QWidget* parent) { return std::make_unique<CEdgeDistanceWnd>(*this, m_resources, parent); },
        [](CEdgeDistanceWnd&, int) {});
    // Tested before the mapping below, which would otherwise turn a window that never opened into
    // a plain Cancel. Callers can tell the two apart by -1 and the last error.
    if (result == ui::kDialogNotShown) {
        SetLastError(kNotEnoughMemory);
        return -1;
    }
    // accept() ends the dialog with 1 and reject() with 0, so Escape or closing the window also
    // comes out as IDCANCEL.
    return result == QDialog::Accepted || result == ui::IDOK ? ui::IDOK : ui::IDCANCEL;
}

// Creates and places the controls only; the captions, distances and icons are filled in by
// OnInitDialog at the first show.
CEdgeDistanceWnd::CEdgeDistanceWnd(CEdgeDistanceDlg& fields, const PageResources& resources, QWidget* parent)
    : QDialog(parent), m_fields(fields), m_resources(resources), m_layout(this, kTemplate) {
    setWindowTitle(Q(m_resources.String(kEnterEdgeDistance)));
    m_caption = ui::AddControl<QGroupBox>(this, static_cast<int>(kCaptionBox), {});
    m_layout.Place(m_caption, {9, 6, 141, 48});
    // The box covers (9, 6) to (150, 54), where its siblings the radio buttons, fields and units
    // lie, so it is kept at the bottom of the stack and does not cover them or take their taps.
    m_caption->lower();
    // Radio buttons with the same parent exclude each other in Qt, which is why OnOK needs to look
    // at the right one only.
    m_leftRadio = ui::AddControl<QRadioButton>(this, static_cast<int>(kLeftRadio), {});
    m_rightRadio = ui::AddControl<QRadioButton>(this, static_cast<int>(kRightRadio), {});
    m_layout.Place(m_leftRadio, {28, 20, 47, 10}, ui::DialogLayout::kTouch);
    m_layout.Place(m_rightRadio, {28, 38, 51, 10}, ui::DialogLayout::kTouch);
    m_leftField = ui::AddControl<CNumericEdit>(this, static_cast<int>(kLeftField), {});
    m_rightField = ui::AddControl<CNumericEdit>(this, static_cast<int>(kRightField), {});
    m_layout.Place(m_leftField, {81, 18, 25, 14}, ui::DialogLayout::kTouch);
    m_layout.Place(m_rightField, {81, 36, 25, 14}, ui::DialogLayout::kTouch);
    m_units[0] = ui::AddControl<QLabel>(this, static_cast<int>(kLeftUnit), {}, QStringLiteral("m"));
    m_units[1] = ui::AddControl<QLabel>(this, static_cast<int>(kRightUnit), {}, QStringLiteral("m"));
    m_layout.Place(m_units[0], {111, 20, 20, 8});
    m_layout.Place(m_units[1], {111, 38, 20, 8});
    for (size_t i = 0; i < m_keys.size(); ++i) {
        m_keys[i] = ui::AddControl<CIconButton>(this, static_cast<int>(kKeys[i]), {}, BS_PUSHBUTTON);
        m_keys[i]->setFocusPolicy(Qt::NoFocus);  // the target field keeps the cursor
        m_layout.Place(m_keys[i], kKeyPlaces[i], ui::DialogLayout::kTouch);
        connect(m_keys[i], &QAbstractButton::clicked, this, [this, i] { OnKeypad(static_cast<int>(i)); });
    }
    auto* ok = ui::AddControl<QPushButton>(this, ui::IDOK, {});
    auto* cancel = ui::AddControl<QPushButton>(this, ui::IDCANCEL, {});
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a distance
    // field would then press one of them.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    m_layout.Place(ok, {112, 128, 38, 14}, ui::DialogLayout::kTouch);
    m_layout.Place(cancel, {112, 146, 38, 14}, ui::DialogLayout::kTouch);
    for (QWidget* w : std::initializer_list<QWidget*>{m_caption, m_leftRadio, m_rightRadio, m_units[0], m_units[1], ok,
                                                      cancel})
        m_layout.SetFont(w, u"Tahoma", 13);
    m_layout.SetFont(m_leftField, u"Tahoma", 13);
    m_layout.SetFont(m_rightField, u"Tahoma", 13);
    connect(ok, &QPushButton::clicked, this, &CEdgeDistanceWnd::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked comes from the operator and not from setChecked, so OnInitDialog has to choose the
    // first target itself.
    connect(m_leftRadio, &QRadioButton::clicked, this, [this] { OnSelectTarget(false); });
    connect(m_rightRadio, &QRadioButton::clicked, this, [this] { OnSelectTarget(true); });
    // Lets eventFilter see when a field gains the focus by a tap or the Tab key, without going
    // through the radio buttons.
    m_leftField->installEventFilter(this);
    m_rightField->installEventFilter(this);
    // As large as the template draws on the screen: without a size the dialog would open at Qt's
    // smallest, its controls piled on each other.
    SizeForTemplate(*this, kTemplate);
    m_layout.Apply();
}

void CEdgeDistanceWnd::showEvent(QShowEvent* event) {
    if (!m_initialized) OnInitDialog();
    QDialog::showEvent(event);
}

// Runs once: the flag keeps a second show from overwriting what was typed with the stored fields.
void CEdgeDistanceWnd::OnInitDialog() {
    if (m_initialized) return;
    m_initialized = true;
    (m_fields.m_nEdge == 1 ? m_rightRadio : m_leftRadio)->setChecked(true);
    for (QLabel* unit : m_units) unit->setText(Q(m_fields.m_strUnit));
    for (size_t i = 0; i < m_keys.size(); ++i) m_keys[i]->SetIconResources(m_resources, kKeyIcons[i], 16, 16);
    ui::DataExchange show(ui::DataExchange::kShow);
    // The fields hold text with two decimals, and OnOK reads that text back: 2.346 is shown as
    // 2.35.
    show.Number(m_leftField, m_fields.m_fLeftDistance, u"%.02lf").Number(m_rightField, m_fields.m_fRightDistance, u"%.02lf");
    // Edge 1 is the right one and any other value counts as left, as for the radio button above.
    // The target is set directly because the focus event may come only once the window is active.
    m_target = m_fields.m_nEdge == 1 ? m_rightField : m_leftField;
    m_target->setFocus();
    m_caption->setTitle(Q(m_resources.String(kEnterEdgeDistance)));
    m_leftRadio->setText(Q(m_resources.String(kLeftEdge)));
    m_rightRadio->setText(Q(m_resources.String(kRightEdge)));
    ui::FindControl<QPushButton>(this, ui::IDOK)->setText(Q(m_resources.String(kOk)));
    ui::FindControl<QPushButton>(this, ui::IDCANCEL)->setText(Q(m_resources.String(kCancel)));
}

void CEdgeDistanceWnd::OnSelectTarget(bool right) {
    m_target = right ? m_rightField : m_leftField;
    m_target->setFocus();
}

// Moves the keypad's target only; the checked radio button, and so the edge OnOK stores, stays as
// it is. The event is passed on, so the field still handles its focus normally.
bool CEdgeDistanceWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == m_leftField || watched == m_rightField))
        m_target = static_cast<CNumericEdit*>(watched);
    return QDialog::eventFilter(watched, event);
}

// Sends the tap as a key press and release, so the field treats it like a real keyboard's input,
// at its cursor and under its own rules.
void CEdgeDistanceWnd::OnKeypad(int key) {
    if (!m_target || key < 0 || key >= static_cast<int>(m_keys.size())) return;
    const char16_t character = kKeyCharacters[key];
    const bool backspace = character == 8;
    // For digits and the point, Qt's key code equals the character code: '7' is 55, which is
    // Qt::Key_7. Backspace, character 8, has a separate Qt code and needs the translation.
    const int code = backspace ? Qt::Key_Backspace : static_cast<int>(character);
    const QString typed = backspace ? QString(QChar(8)) : QString(QChar(character));
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
    QApplication::sendEvent(m_target, &press);
    QApplication::sendEvent(m_target, &release);
    m_target->setFocus();
}

// The one place that writes to the caller's fields, so Cancel leaves them as they were before the
// dialog opened.
void CEdgeDistanceWnd::OnOK() {
    m_fields.m_nEdge = m_rightRadio->isChecked() ? 1 : 0;
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Number(m_leftField, m_fields.m_fLeftDistance).Number(m_rightField, m_fields.m_fRightDistance);
    if (read.Ok()) m_fields.m_strUnit = m_units[0]->text().toStdU16String();
    accept();
}
