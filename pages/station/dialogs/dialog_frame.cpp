#include "pages/station/dialogs/dialog_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/numeric_edit.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

StationDialogFrame::StationDialogFrame(QWidget* parent, QSize templateUnits, std::u16string_view title, int fontHeight)
    : QDialog(parent), m_layout(this, templateUnits), m_fontHeight(fontHeight) {
    setWindowTitle(Q(title));
    setAutoFillBackground(true);
    const QSize nominal = ui::PageMetrics(1.0, ui::ScreenFacts::Of(this)).DluSize(templateUnits.width(), templateUnits.height());
    resize(nominal);
    FitTo(parent);
}

void StationDialogFrame::FitTo(const QWidget* owner) {
    const QWidget* window = owner ? owner->window() : nullptr;
    if (!window) return;
    const QSize area = window->size();
    // As large as the pages draw their templates at most: a laptop shows a dialog large, not
    // across the screen.
    const QSize nominal = size();
    const double scale = std::min({ui::DialogLayout::kMaximumScale, static_cast<double>(area.width()) / std::max(1, nominal.width()),
                                   static_cast<double>(area.height()) / std::max(1, nominal.height())});
    const QSize fitted = (scale >= 1.0 ? nominal * scale : area).boundedTo(area);
    resize(fitted);
    move(window->mapToGlobal(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2)));
}

QLabel* StationDialogFrame::Caption(int id, std::u16string_view text, const QRect& units) {
    auto* label = ui::AddControl<QLabel>(this, id, QRect(), Q(text));
    label->setWordWrap(true);
    m_layout.Place(label, units);
    return label;
}

CLabelCtrl* StationDialogFrame::Value(int id, const QRect& units) {
    auto* label = ui::AddControl<CLabelCtrl>(this, id, QRect());
    label->SetBackColor(kWhite);
    label->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
    m_layout.Place(label, units);
    m_layout.SetFont(label, u"Tahoma", m_fontHeight);
    return label;
}

QLineEdit* StationDialogFrame::Field(int id, const QRect& units) {
    auto* field = ui::AddControl<CNumericEdit>(this, id, QRect());
    m_layout.Place(field, units, ui::DialogLayout::kTouch);
    m_layout.SetFont(field, u"Tahoma", m_fontHeight);
    return field;
}

QPushButton* StationDialogFrame::Button(int id, std::u16string_view text, const QRect& units) {
    auto* button = ui::AddControl<QPushButton>(this, id, QRect(), Q(text));
    button->setAutoDefault(false);
    m_layout.Place(button, units, ui::DialogLayout::kTouch);
    return button;
}

QCheckBox* StationDialogFrame::Check(int id, std::u16string_view text, const QRect& units) {
    auto* box = ui::AddControl<QCheckBox>(this, id, QRect(), Q(text));
    m_layout.Place(box, units, ui::DialogLayout::kTouch);
    return box;
}

QRadioButton* StationDialogFrame::Choice(int id, std::u16string_view text, const QRect& units) {
    auto* choice = ui::AddControl<QRadioButton>(this, id, QRect(), Q(text));
    m_layout.Place(choice, units, ui::DialogLayout::kTouch);
    return choice;
}

QComboBox* StationDialogFrame::List(int id, const QRect& units) {
    auto* list = ui::AddControl<QComboBox>(this, id, QRect());
    m_layout.Place(list, units, ui::DialogLayout::kTouch);
    return list;
}

QGroupBox* StationDialogFrame::Group(int id, std::u16string_view text, const QRect& units) {
    auto* group = ui::AddControl<QGroupBox>(this, id, QRect(), Q(text));
    group->lower();
    m_layout.Place(group, units);
    return group;
}

void StationDialogFrame::ShowValue(CLabelCtrl* label, std::u16string_view text, uint32_t color, bool bold) {
    if (!label) return;
    label->m_item = CStyledText(text, color | (bold ? kTextBold : 0u), kWhite);
    label->update();
}

void StationDialogFrame::SetText(QLineEdit* field, std::u16string_view text) {
    if (field) field->setText(Q(text));
}

std::u16string StationDialogFrame::TextOf(const QLineEdit* field) {
    return field ? field->text().toStdU16String() : std::u16string();
}

void StationDialogFrame::SetCaption(QWidget* control, std::u16string_view text) {
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(Q(text));
    else if (auto* group = qobject_cast<QGroupBox*>(control)) group->setTitle(Q(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(Q(text));
}

int StationDialogFrame::Ask(std::u16string_view text, std::u16string_view caption, uint32_t type) {
    return ui::MessageBox(ui::WindowHandle(this), text, caption, type);
}

}  // namespace velmora::pages::station
