#include "pages/toolkit/controls/label_ctrl.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "platform/ui/metrics.h"

namespace ui = velmora::ui;

namespace {

// Whether the window has a font of its own or from its dialog (the page's layout gives the page
// one), as opposed to the application's default.
bool HasWindowFont(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_SetFont)) return true;
    return false;
}

// font at the pixel size whose cell (ascent plus descent) is at most cellHeight.
QFont WithCellHeight(QFont font, int cellHeight) {
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    const double cell = std::max(1.0, metrics.ascent() + metrics.descent());
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(cellHeight * 100.0 / cell))));
    return font;
}

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

CLabelCtrl::CLabelCtrl(QWidget* parent) : QWidget(parent) {
    SetBackColor(ui::kSystemColorMarker);
    // Every paint covers the whole label (Qt paints widgets into a buffer, so nothing flickers).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLabelCtrl::SetBackColor(uint32_t color) {
    m_crBack = ui::ColorOrSystem(color, ui::COLOR_BTNFACE);
    m_hBrush = QBrush(ui::ColorFromRef(m_crBack));
    update();
}

void CLabelCtrl::SetItem(const CStyledText& item) {
    if (item == m_item) return;
    m_item = item;
    update();
}

void CLabelCtrl::resizeEvent(QResizeEvent* event) {
    m_rcClient = rect();
    QWidget::resizeEvent(event);
}

void CLabelCtrl::UpdateFont() {
    const int height = m_rcClient.height();
    QFont font;
    if (HasWindowFont(this)) {
        font = this->font();
        if (m_bFontFromRect) font = WithCellHeight(font, height);
    } else {
        // No font: "Arial" as tall as the client area and with characters as wide as it.
        font = ui::FaceFont(u"Arial", std::max(1, height));
        const double average = QFontMetricsF(font).averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * m_rcClient.width() / average)), 1, 4000));
    }
    font.setWeight(m_item.IsBold() ? QFont::Bold : QFont::Normal);
    font.setItalic(m_item.IsItalic());
    font.setUnderline(m_item.IsUnderline());
    m_hFont = font;
}

void CLabelCtrl::paintEvent(QPaintEvent*) {
    m_rcClient = rect();
    QPainter painter(this);
    painter.fillRect(m_rcClient, m_hBrush);
    painter.setClipRect(m_rcClient);
    UpdateFont();

    // An item left on the button face colour takes the label's background.
    const uint32_t back =
        m_item.GetBackColor() == ui::SysColor(ui::COLOR_BTNFACE) ? m_crBack : m_item.GetBackColor();
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(ui::ColorFromRef(back));
    painter.setPen(ui::ColorFromRef(m_item.GetTextColor()));
    painter.setFont(m_hFont);

    std::u16string shown = m_item.m_strText;
    if (m_bPathEllipsis) {
        const QFontMetricsF metrics(m_hFont, this);
        shown = CompactPath(shown, m_rcClient.width(),
                            [&](std::u16string_view text) { return metrics.horizontalAdvance(ToQString(text)); });
    }
    QRect area = m_rcClient;
    // A value too wide for its box shows whole in a smaller font (a path is shortened instead; a
    // text of several lines keeps its font and its lines).
    if (m_bPathEllipsis || !(m_uFormat & ui::DT_SINGLELINE)) {
        ui::DrawText(painter, shown, area, m_uFormat);
        return;
    }
    // The label's back colour covers the whole label, so a value that does not fit is drawn again
    // over it: a value that fits is laid out once.
    ui::DrawTextToFit(painter, shown, area, m_uFormat, [this](QPainter& p) { p.fillRect(m_rcClient, m_hBrush); });
}

std::u16string CompactPath(std::u16string_view text, int clientWidth,
                           const std::function<double(std::u16string_view)>& widthOf) {
    if (widthOf(text) <= clientWidth) return std::u16string(text);
    const size_t cut = text.find_last_of(u"\\/");
    const std::u16string_view folder = cut == std::u16string_view::npos ? std::u16string_view() : text.substr(0, cut);
    const std::u16string_view file = cut == std::u16string_view::npos ? text : text.substr(cut);
    std::u16string candidate;
    for (size_t n = folder.size() + 1; n-- > 0;) {
        candidate.assign(folder.substr(0, n));
        candidate += u"...";
        candidate += file;
        if (widthOf(candidate) < clientWidth) break;
    }
    return candidate;
}
