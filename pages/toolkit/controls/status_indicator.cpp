#include "pages/toolkit/controls/status_indicator.h"

#include <QPainter>

#include <cmath>
#include <utility>

#include "pages/toolkit/controls/control_metrics.h"
#include "platform/ui/application.h"
#include "platform/ui/drawing.h"

namespace {

// The strip with every magenta pixel transparent (the rest keeps its own transparency).
QImage Keyed(const QImage& strip) {
    QImage keyed = strip.convertToFormat(QImage::Format_ARGB32);
    keyed.setDevicePixelRatio(strip.devicePixelRatio());
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu) line[x] = 0;
    }
    return keyed;
}

}  // namespace

CStatusIndicator::CStatusIndicator(QWidget* parent) : QWidget(parent), m_flashTimer([this] { OnTimer(); }) {}

CStatusIndicator::~CStatusIndicator() {
    // The flash timer stops with its member: no tick reaches a lamp that has gone.
    m_flashTimer.Stop();
    m_nTimer = 0;
}

int CStatusIndicator::SetBitmap(const velmora::pages::PageResources& resources, uint32_t id) {
    const QImage plain = resources.Image(id);
    if (plain.isNull()) return 0;
    m_hStrip = Keyed(plain);
    const QImage dense = resources.Image(id, 2.0);
    m_denseStrip = dense.devicePixelRatio() > 1.0 ? Keyed(dense) : QImage();
    update();
    return 1;
}

void CStatusIndicator::SetImage(int row, int column, int offset) {
    velmora::ui::RequireGuiThread("CStatusIndicator::SetImage");
    if (row == m_nRow && column == m_nColumn && offset == m_nOffset) return;  // drawn as it is
    m_nRow = row;
    m_nColumn = column;
    m_nOffset = offset;
    update();
}

void CStatusIndicator::Flash(std::chrono::milliseconds period) {
    velmora::ui::RequireGuiThread("CStatusIndicator::Flash");
    m_flashTimer.Stop();
    SetImage(m_nRow, 0, m_nOffset);
    // The flash lasts its period and up to a twentieth more, never less: a lamp flashed at the pace
    // of its own period (one result every 100 ms) stays lit, instead of going dark for a moment no
    // eye can see just before the next flash, the window painted twice over for it. A coarse timer
    // would end it as much as a twentieth early.
    m_flashTimer.Start(period + period / 20, true, velmora::ui::TimerPrecision::kExact);
    m_nTimer = kFlashTimer;
}

void CStatusIndicator::OnTimer() {
    m_nTimer = 0;
    SetImage(m_nRow, 1, m_nOffset);
}

void CStatusIndicator::SetBackdrop(uint32_t color) {
    m_backdrop = velmora::ui::ColorFromRef(color);
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

void CStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_backdrop) painter.fillRect(rect(), *m_backdrop);
    Draw(painter, m_nRow, m_nColumn, m_nOffset);
}

void CStatusIndicator::Draw(QPainter& painter, int row, int column, int offset) {
    if (m_hStrip.isNull()) return;
    // The cell grows with the page; it is centred when the lamp's window has room for it, else
    // drawn from the top-left corner.
    const int cell = velmora::pages::ControlMetrics(this).Px(kCell);
    QPoint at(0, 0);
    if (width() >= cell && height() >= cell) at = QPoint((width() - cell) / 2, (height() - cell) / 2);

    // The dense strip where the screen shows more than the plain strip's pixels.
    const bool dense = !m_denseStrip.isNull() && cell * devicePixelRatioF() > kCell;
    const QImage& strip = dense ? m_denseStrip : m_hStrip;
    const double scale = strip.width() / static_cast<double>(m_hStrip.width());
    const QRectF source(column * kCell * scale, (row + offset) * scale, kCell * scale, kCell * scale);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const CellKey key{column, row + offset, cell, ratio, strip.cacheKey()};
    if (!(key == m_cellKey)) {
        std::swap(m_cellKey, m_otherKey);
        std::swap(m_cellImage, m_otherImage);
    }
    if (!(key == m_cellKey)) {
        // Cut and scaled once, onto transparency, at the pixels the window shows it with.
        const int pixels = static_cast<int>(std::ceil(cell * ratio));
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter cellPainter(&image);
        cellPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        cellPainter.drawImage(QRectF(0, 0, cell, cell), strip, source);
        cellPainter.end();
        m_cellKey = key;
        m_cellImage = std::move(image);
    }
    // Transparent pixels leave what is behind the lamp: the page's background shows through.
    painter.drawImage(QPointF(at), m_cellImage);
}
