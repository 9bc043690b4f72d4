#include "pages/toolkit/controls/icon_button.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <algorithm>

#include "pages/toolkit/controls/control_metrics.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"

namespace ui = velmora::ui;

namespace {

constexpr size_t kMaxCaption = 256;

// A rectangle from its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// A one-pixel-wide (times `width`) edge: top and left in one colour, bottom and right in another.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), width, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), bottomRight);
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), bottomRight);
}

}  // namespace

ImagePlacement PrepareImageRect(int align, bool hasCaption, const QRect& item, const QRect& caption, bool shift,
                                QSize icon, int gap, int pressShift) {
    const int w = icon.width(), h = icon.height();
    int left = item.left(), top = item.top();
    int captionLeft = caption.left(), captionTop = caption.top();
    int captionRight = caption.left() + caption.width(), captionBottom = caption.top() + caption.height();
    switch (align) {
        case kAlignLeft:
            if (!hasCaption) {
                left += (item.width() - w) / 2;
            } else {
                left += gap;
                captionLeft += w + gap;
            }
            top += (item.height() - h) / 2;
            break;
        case kAlignAbove:
            left += (item.width() - w) / 2;
            if (!hasCaption) {
                top += (item.height() - h) / 2;
            } else {
                top = gap;
                captionTop += h;
            }
            break;
        case kAlignRight:
            if (!hasCaption) {
                left += (item.width() - w) / 2;
            } else {
                captionRight = caption.width() - w - gap;
                captionLeft = gap;
                left = item.left() + item.width() - w - gap;
                top += (item.height() - h) / 2;
            }
            break;
        default:
            break;
    }
    if (shift) {
        left += pressShift;
        top += pressShift;
    }
    return {QRect(left, top, w, h), Edges(captionLeft, captionTop, captionRight, captionBottom)};
}

CIconButton::CIconButton(uint32_t buttonStyle, QWidget* parent)
    : QAbstractButton(parent), m_hoverTimer([this] { OnTimer(); }) {
    SetDefaultColors(false);
    PreSubclassWindow(buttonStyle);
    setMouseTracking(true);  // moves without a button pressed: the hover
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

CIconButton::~CIconButton() {
    // The hover timer stops with its member: no tick reaches a button that has gone.
    m_hoverTimer.Stop();
    m_nTimer = 0;
}

void CIconButton::PreSubclassWindow(uint32_t style) {
    m_nTypeStyle = style & BS_TYPEMASK;
    if (style & BS_CHECKBOX) m_bCheckBox = 1;
    if (m_nTypeStyle == BS_DEFPUSHBUTTON) {
        m_bDefault = 1;
        m_nTypeStyle = BS_PUSHBUTTON;
    }
}

void CIconButton::SetDefaultColors(bool repaint) {
    const uint32_t face = ui::SysColor(ui::COLOR_BTNFACE), text = ui::SysColor(ui::COLOR_BTNTEXT);
    m_crColors = {face, text, face, text, face, text};
    if (repaint) update();
}

int CIconButton::SetIcons(const QIcon& active, int width, int height, const QIcon& idle, int idleWidth,
                          int idleHeight, const QIcon& disabled, int disabledWidth, int disabledHeight) {
    FreeIcons();
    if (!active.isNull()) {
        m_icons[0] = {active, width, height};
        if (!idle.isNull()) m_icons[1] = {idle, idleWidth, idleHeight};
        if (!disabled.isNull()) m_icons[2] = {disabled, disabledWidth, disabledHeight};
    }
    update();
    return 0;
}

int CIconButton::SetIconResources(const velmora::pages::PageResources& resources, uint32_t active, int width,
                                  int height, uint32_t idle, int idleWidth, int idleHeight, uint32_t disabled,
                                  int disabledWidth, int disabledHeight) {
    const auto load = [&](uint32_t id) { return id ? resources.Icon(id) : QIcon(); };
    return SetIcons(load(active), width, height, load(idle), idleWidth, idleHeight, load(disabled), disabledWidth,
                    disabledHeight);
}

void CIconButton::FreeIcons() { m_icons = {}; }

int CIconButton::SetMenu(const velmora::pages::PageResources& resources, uint32_t menuId, MenuNotify notify,
                         bool repaint) {
    m_hMenu.reset();
    m_hMenuNotify = nullptr;
    m_bMenuShown = 0;
    if (menuId) {
        const auto resource = resources.Module().Menu(resources.Id(menuId));
        m_hMenuNotify = std::move(notify);
        if (!resource) return 1;
        m_hMenu = ui::BuildMenu(*resource);
    }
    if (repaint) update();
    return 0;
}

int CIconButton::SetMenuHandle(std::unique_ptr<QMenu> menu, MenuNotify notify, bool repaint) {
    m_hMenu = std::move(menu);
    m_hMenuNotify = m_hMenu ? std::move(notify) : nullptr;
    m_bMenuShown = 0;
    if (repaint) update();
    return 0;
}

void CIconButton::OnClicked() {
    if (m_bCheckBox) {
        m_nCheck = m_nCheck ? 0 : 1;
        update();
        return;
    }
    if (m_hMenu) {
        // A menu resource's first popup, or a plain menu of commands itself.
        QMenu* popup = ui::SubMenuAt(m_hMenu.get(), 0);
        if (!popup && !m_hMenu->actions().isEmpty()) popup = m_hMenu.get();
        if (!popup) return;
        QPointer<CIconButton> self(this);
        m_bMenuShown = 1;
        repaint();  // drawn pressed while the popup is open
        popup->setFont(font());  // its items as large as the page's captions
        const QAction* chosen = popup->exec(mapToGlobal(QPoint(0, height())));
        if (!self) return;  // the page went while the popup was open
        m_bMenuShown = 0;
        update();
        const uint32_t command = chosen ? ui::CommandId(chosen) : 0;
        if (command && m_hMenuNotify) m_hMenuNotify(command);
        return;
    }
    if (!m_szTarget.empty()) {
        // The desktop's opener for the document or address; a failure says nothing, as a tap on a
        // link that does not open says nothing.
        const QString target = QString::fromStdU16String(m_szTarget);
        QDesktopServices::openUrl(QUrl::fromUserInput(target, QString(), QUrl::AssumeLocalFile));
    }
}

void CIconButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    if (m_hHoverCursor) setCursor(*m_hHoverCursor);
    if ((event->buttons() & Qt::LeftButton) && !m_bMouseOver) return;
    if (!m_bFlat) return;
    if (!rect().contains(event->position().toPoint())) return;  // not over the button
    if (!m_bAlwaysTrack && !window()->isActiveWindow()) return;
    if (m_bMouseOver) return;
    m_bMouseOver = 1;
    update();
    m_hoverTimer.Start(kHoverPeriod);
    m_nTimer = kHoverTimer;
}

void CIconButton::OnTimer() {
    // The stylus has left when the cursor is outside the button: leave, as the window system would.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        QMetaObject::invokeMethod(this, &CIconButton::CancelHover, Qt::QueuedConnection);
}

void CIconButton::CancelHover() {
    if (!m_bFlat) return;
    m_hoverTimer.Stop();
    m_nTimer = 0;
    if (m_bMouseOver) {
        m_bMouseOver = 0;
        update();
    }
}

void CIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    CancelHover();
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    CancelHover();
}

void CIconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) CancelHover();
}

// A focused button that is disabled hands the focus on (Qt asks for the next child then): to the
// next tab stop of its dialog after it, or to the dialog itself when there is none.
bool CIconButton::focusNextPrevChild(bool next) {
    if (isEnabled() || !next) return QAbstractButton::focusNextPrevChild(next);
    QWidget* dialog = parentWidget();
    if (!dialog) return false;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (dialog->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(dialog) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    dialog->setFocus(Qt::OtherFocusReason);
    return true;
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawItem(painter);
}

void CIconButton::DrawItem(QPainter& painter) {
    const velmora::ui::PageMetrics metrics = velmora::pages::ControlMetrics(this);
    const int px = std::max(1, metrics.Px(1));
    const int gap = metrics.Px(3);

    // State.
    const bool selected = isDown();
    m_bPressed = m_bCheckBox ? (selected || m_nCheck) : (selected || m_bMenuShown);
    m_bFocused = hasFocus();
    m_bDisabled = !isEnabled();
    const bool shiftPressed = m_bPressed && !m_bCheckBox;

    const QRect item = rect();
    QRect work = item;

    // Frame of a focused or default button that is not flat.
    if (!m_bFlat && (m_bFocused || m_bDefault)) {
        painter.fillRect(work, Qt::black);
        work.adjust(px, px, -px, -px);
    }

    // Background.
    const bool in = m_bMouseOver || m_bPressed;
    const uint32_t back = in ? m_crColors[kColorBackIn] : m_bFocused ? m_crColors[kColorBackFocus] : m_crColors[kColorBackOut];
    painter.fillRect(work, ui::ColorFromRef(back));

    // Border.
    if (!m_bFlat || m_bDrawBorder) {
        const QColor light = ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNHILIGHT));
        const QColor shadow = ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNSHADOW));
        if (m_bPressed) {
            Draw3dRect(painter, work, shadow, light, px);
        } else if (!(m_bFlat && !m_bMouseOver)) {
            Draw3dRect(painter, work, light, shadow, px);
        }
    }

    // Caption and icon.
    const std::u16string caption = text().left(kMaxCaption).toStdU16String();
    QRect captionRect = item;
    if (m_icons[0].Has()) {
        int slot = 0;
        if (m_bDisabled) {
            slot = m_icons[2].Has() ? 2 : 0;
        } else if (!m_bCheckBox && (m_bPressed || m_bMouseOver)) {
            slot = 0;
        } else {
            slot = m_icons[1].Has() ? 1 : 0;
        }
        const Icon& icon = m_icons[slot];
        const QSize size(metrics.Px(icon.width), metrics.Px(icon.height));
        const ImagePlacement placed =
            PrepareImageRect(m_nAlign, !caption.empty(), item, captionRect, shiftPressed, size, gap, px);
        captionRect = placed.caption;
        const QPixmap pixmap = icon.icon.pixmap(size, devicePixelRatioF());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(placed.icon.topLeft(), size), pixmap);
        painter.restore();
    }

    if (!caption.empty()) {
        painter.setFont(font());
        if (shiftPressed) captionRect.translate(px, px);
        QRect block = captionRect;
        ui::DrawText(painter, caption, block, ui::DT_WORDBREAK | ui::DT_CENTER | ui::DT_CALCRECT);
        block.moveTo(captionRect.left() + (captionRect.width() - block.width()) / 2,
                     captionRect.top() + (captionRect.height() - block.height()) / 2);
        painter.setBackgroundMode(Qt::TransparentMode);
        if (m_bDisabled) {
            QRect engraved = block.translated(px, px);
            painter.setPen(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNHILIGHT)));
            ui::DrawText(painter, caption, engraved, ui::DT_WORDBREAK | ui::DT_CENTER);
            painter.setPen(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNSHADOW)));
        } else {
            painter.setPen(ui::ColorFromRef(in ? m_crColors[kColorTextIn] : m_crColors[kColorTextOut]));
        }
        ui::DrawText(painter, caption, block, ui::DT_WORDBREAK | ui::DT_CENTER);
    }

    // Focus rectangle.
    if (m_bFocused && !(m_bFlat && !m_bDrawFlatFocus)) {
        painter.save();
        QPen pen(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNTEXT)), px, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRect focus = work.adjusted(gap, gap, -gap, -gap);
        painter.drawRect(QRectF(focus).adjusted(px / 2.0, px / 2.0, -px / 2.0, -px / 2.0));
        painter.restore();
    }
}
