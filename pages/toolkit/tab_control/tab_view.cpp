/*
 * Keeps a list of captioned pages, shows one of them and draws the tabs that choose among them.
 * Layout turns the captions and the view's size into tab rectangles, a row count and a font;
 * painting, hit tests and GetPageRect read those results, so Layout has to run first after a
 * change of size, style or tab set. A tap goes from mousePressEvent through IsTabEnabled to
 * SelectPage, which swaps the page windows. The page list is read and changed under one recursive
 * lock, so a method that holds it can call another that takes it.
 */
#include "pages/toolkit/tab_control/tab_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/drawing.h"
#include "platform/ui/metrics.h"

namespace velmora::pages {
namespace {

// The handheld's control area: the view grows its tabs with the screen, a little.
constexpr double kHandheldWidth = 480.0;
constexpr double kHandheldHeight = 640.0;
constexpr double kLargestScale = 1.5;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CTabView::CTabView(QWidget* parent, uint32_t style) : QWidget(parent), m_style(style) {
    ui::RequireGuiThread("CTabView");
    // Qt no longer erases the background with this attribute, so paintEvent has to fill the whole
    // view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Layout();
}

CTabView::~CTabView() {
    // The pages go with the view (they are its children): from now on no thread reaches them.
    std::lock_guard lock(m_lock);
    m_pages.clear();
    m_current = -1;
}

int CTabView::InsertPage(std::u16string caption, QWidget* page, IPageCommand* face, bool enabled) {
    ui::RequireGuiThread("CTabView::InsertPage");
    if (page) {
        page->setEnabled(false);
        page->hide();
    }
    int index = 0;
    {
        std::lock_guard lock(m_lock);
        m_pages.push_back({std::move(caption), page, face, enabled});
        index = static_cast<int>(m_pages.size()) - 1;
    }
    Layout();
    if (page) page->setGeometry(GetPageRect());
    update();
    // An enabled page takes over the view as it is added, so after several inserts the last
    // enabled one is on show. The first page is shown even when its tab is disabled.
    if (enabled || index == 0) SelectPage(index);
    return index;
}

QWidget* CTabView::RemovePage(int index) {
    ui::RequireGuiThread("CTabView::RemovePage");
    if (index < 0 || index >= PageCount()) return nullptr;
    int next = -1;
    if (index == m_current) {
        // Cleared first for the case where page 0 goes: its successor also gets index 0, and
        // SelectPage would take it for the page already on show and return.
        m_current = -1;
        if (PageCount() > 1) next = index > 0 ? index - 1 : 0;
    }
    QWidget* window = nullptr;
    {
        std::lock_guard lock(m_lock);
        window = m_pages[static_cast<size_t>(index)].window.data();
        // Called before the erase, while the index still names this page. The lock is held, so
        // workers that call pages wait until the callback returns.
        if (onPageRemoved) onPageRemoved(index, window);
        m_pages.erase(m_pages.begin() + index);
        // Later tabs move down by one: with tab 3 on show, removing tab 1 makes it tab 2.
        if (m_current > index) m_current = m_current - 1;
    }
    if (window) window->hide();
    Layout();
    update();
    if (next >= 0) SelectPage(next);
    return window;
}

// Does not look at the tab's enabled flag; mousePressEvent checks it for taps. InsertPage and
// RemovePage can therefore show a page whose tab is disabled.
void CTabView::SelectPage(int index) {
    ui::RequireGuiThread("CTabView::SelectPage");
    if (index < 0 || index >= PageCount() || index == m_current) return;
    if (const int old = m_current; old >= 0) {
        if (QWidget* window = PageWindow(old)) {
            window->setEnabled(false);
            window->hide();
        }
    }
    m_current = index;
    if (QWidget* window = PageWindow(index)) {
        // The number of rows may have changed while the page was hidden, so it is placed again. It
        // is enabled before setFocus because Qt gives a disabled widget no focus.
        window->setGeometry(GetPageRect());
        window->setEnabled(true);
        window->show();
        window->setFocus();
        window->update();
    }
    update();
}

void CTabView::EnableTab(int index, bool enabled) {
    {
        std::lock_guard lock(m_lock);
        if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
        m_pages[static_cast<size_t>(index)].enabled = enabled;
    }
    update(TabRect(index));
}

int CTabView::PageCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_pages.size());
}

bool CTabView::IsTabEnabled(int index) const {
    std::lock_guard lock(m_lock);
    return index >= 0 && index < static_cast<int>(m_pages.size()) && m_pages[static_cast<size_t>(index)].enabled;
}

std::u16string CTabView::Caption(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    return m_pages[static_cast<size_t>(index)].caption;
}

QStringList CTabView::TabCaptions() const {
    QStringList captions;
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_pages) captions << ToQString(entry.caption);
    return captions;
}

QWidget* CTabView::PageWindow(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return nullptr;
    return m_pages[static_cast<size_t>(index)].window.data();
}

// The lock ends with this call and does not protect later use of the pointer. A worker uses
// CallCurrent instead, which holds the lock until the page returns.
IPageCommand* CTabView::GetPageInterface(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return nullptr;
    return m_pages[static_cast<size_t>(index)].face;
}

HRESULT CTabView::CallCurrent(const std::function<HRESULT(IPageCommand&)>& call) const {
    // Starts unlocked and is taken only off the GUI thread. With no current page, or one without
    // an interface, the result is S_OK.
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::defer_lock);
    if (!ui::IsGuiThread()) lock.lock();
    IPageCommand* page = GetPageInterface(m_current);
    return page ? call(*page) : S_OK;
}

void CTabView::ForEachPage(const std::function<void(IPageCommand&)>& call, const void* except) const {
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::defer_lock);
    if (!ui::IsGuiThread()) lock.lock();
    // The interfaces are copied so that on the GUI thread the calls run with no lock held.
    // `except` has to be the page's IPageCommand pointer: its QWidget address can differ and would
    // then not match.
    std::vector<IPageCommand*> faces;
    {
        std::lock_guard inner(m_lock);
        for (const Entry& entry : m_pages)
            if (entry.face && entry.face != except) faces.push_back(entry.face);
    }
    for (IPageCommand* face : faces) call(*face);
}

// --- geometry ---------------------------------------------------------------------------------

void CTabView::Layout() {
    const QSize area = size().expandedTo(QSize(1, 1));
    // The smaller ratio decides: 600 by 1000 gives min(1.25, 1.56) = 1.25, while 1000 by 1000
    // gives 1.56, capped at 1.5. Views smaller than the handheld stay at 1.0.
    const double scale = std::clamp(std::min(area.width() / kHandheldWidth, area.height() / kHandheldHeight), 1.0,
                                    kLargestScale);
    const ui::PageMetrics metrics(scale, ui::ScreenFacts::Of(this));
    m_font = metrics.Font(u"Arial", kTabFontHeight);
    m_margin = metrics.Px(kPageMargin);
    m_rowSpace = metrics.Px(kRowSpace);
    const QFontMetrics fm(m_font);
    const int touch = metrics.MinimumTouchTarget();
    m_tabThickness = std::max(fm.height() + metrics.Px(8), touch);

    std::vector<std::u16string> captions;
    {
        std::lock_guard lock(m_lock);
        for (const Entry& entry : m_pages) captions.push_back(entry.caption);
    }
    std::vector<int> lengths;
    for (const auto& caption : captions)
        lengths.push_back(std::max(fm.horizontalAdvance(ToQString(caption)) + metrics.Px(12), touch));

    // Rows (columns for side tabs) filled in tab order; wrapped rows share out the whole length.
    const int available = std::max(1, Vertical() ? area.height() : area.width());
    std::vector<std::vector<size_t>> rows;
    int used = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        // Lengths 200, 200 and 150 in 480 give the rows {0, 1} and {2}. A tab longer than the
        // whole length gets a row of its own.
        if (rows.empty() || (used + lengths[i] > available && !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += lengths[i];
    }
    m_rows = static_cast<int>(rows.size());
    m_tabRects.assign(lengths.size(), QRect());
    for (size_t r = 0; r < rows.size(); ++r) {
        int total = 0;
        for (size_t i : rows[r]) total += lengths[i];
        const int extra = rows.size() > 1 ? std::max(0, available - total) : 0;
        int along = 0;
        for (size_t k = 0; k < rows[r].size(); ++k) {
            const size_t i = rows[r][k];
            // Pixels that do not divide evenly go to the first tabs of the row, one each: 80 spare
            // over 3 tabs gives 27, 27 and 26, so the row ends exactly at the edge.
            const int share = extra / static_cast<int>(rows[r].size()) +
                              (static_cast<int>(k) < extra % static_cast<int>(rows[r].size()) ? 1 : 0);
            const int length = lengths[i] + share;
            // Row 0 lies at the outer edge and later rows move inward: at the bottom of a view 640
            // high with tabs 40 thick, row 0 starts at 600 and row 1 at 560.
            const int across = FarSide() ? (Vertical() ? area.width() : area.height()) -
                                               static_cast<int>(r + 1) * m_tabThickness
                                         : static_cast<int>(r) * m_tabThickness;
            m_tabRects[i] = Vertical() ? QRect(across, along, m_tabThickness, length)
                                       : QRect(along, across, length, m_tabThickness);
            along += length;
        }
    }
}

QRect CTabView::GetPageRect() const {
    QRect r = rect();
    if (r.width() < 1 || r.height() < 1) return r;
    // The tab side gives up the rows plus the row space in place of the margin. Two rows of 40
    // with a space of 5 take 85; the other three sides keep the margin.
    const int tabs = m_rowSpace + m_tabThickness * m_rows;
    int left = m_margin, top = m_margin, right = m_margin, bottom = m_margin;
    if (Vertical()) {
        (FarSide() ? right : left) = tabs;
    } else {
        (FarSide() ? bottom : top) = tabs;
    }
    return r.adjusted(left, top, -right, -bottom);
}

void CTabView::ResizePages() {
    const QRect page = GetPageRect();
    std::vector<QWidget*> windows;
    {
        std::lock_guard lock(m_lock);
        for (const Entry& entry : m_pages)
            if (entry.window) windows.push_back(entry.window.data());
    }
    for (QWidget* window : windows) window->setGeometry(page);
}

QRect CTabView::TabRect(int index) const {
    if (index < 0 || index >= static_cast<int>(m_tabRects.size())) return {};
    return m_tabRects[static_cast<size_t>(index)];
}

// --- drawing and taps -------------------------------------------------------------------------

void CTabView::DrawTab(QPainter& painter, int index) const {
    // drawRect paints one pixel past the right and bottom of its rectangle, so the tab is shrunk
    // to keep its outline inside.
    const QRect tab = TabRect(index).adjusted(0, 0, -1, -1);
    const bool enabled = IsTabEnabled(index);
    painter.fillRect(tab, enabled ? QColor(Qt::white) : ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNFACE)));

    // The text, turned for side tabs: up the left side, down the right side.
    auto text = [&](const QColor& colour, QPoint offset) {
        painter.save();
        painter.setPen(colour);
        // The origin moves to the tab's centre so that the text turns about it. A side tab of 40
        // by 100 then needs a box of 100 by 40, as the sides swap.
        painter.translate(tab.center() + offset);
        QRect box(-tab.width() / 2, -tab.height() / 2, tab.width(), tab.height());
        if (Vertical()) {
            painter.rotate(FarSide() ? 90 : -90);
            box = QRect(-tab.height() / 2, -tab.width() / 2, tab.height(), tab.width());
        }
        ui::DrawText(painter, Caption(index), box, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
        painter.restore();
    };
    if (enabled) {
        text(Qt::black, {});
    } else {
        // The light copy goes first, one pixel down and right, so the dark text on top looks
        // engraved.
        text(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNHIGHLIGHT)), {1, 1});
        text(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNSHADOW)), {});
    }

    painter.setPen(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNSHADOW)));
    painter.drawRect(tab);
    if (index == m_current) {
        // The tab on show: a bar along its outer edge.
        const int bar = std::max(2, m_margin);
        QRect edge = tab;
        if (Vertical()) {
            // QRect::right() is the last pixel inside, hence the + 1: with right at 39 and a bar
            // of 3, it covers 37 to 39.
            edge = FarSide() ? QRect(tab.right() - bar + 1, tab.top(), bar, tab.height())
                             : QRect(tab.left(), tab.top(), bar, tab.height());
        } else {
            edge = FarSide() ? QRect(tab.left(), tab.bottom() - bar + 1, tab.width(), bar)
                             : QRect(tab.left(), tab.top(), tab.width(), bar);
        }
        painter.fillRect(edge, ui::ColorFromRef(ui::SysColor(ui::COLOR_HIGHLIGHT)));
    }
}

void CTabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNFACE)));
    painter.setPen(ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNSHADOW)));
    // With drawRect's extra pixel at the right and bottom, the frame runs just outside the page on
    // all four sides.
    painter.drawRect(GetPageRect().adjusted(-1, -1, 0, 0));
    painter.setFont(m_font);
    for (int i = 0; i < static_cast<int>(m_tabRects.size()); ++i) DrawTab(painter, i);
}

void CTabView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < static_cast<int>(m_tabRects.size()); ++i) {
        if (!m_tabRects[static_cast<size_t>(i)].contains(at)) continue;
        // A disabled tab refuses the change: the page on show stays.
        if (IsTabEnabled(i)) SelectPage(i);
        return;
    }
    QWidget::mousePressEvent(event);
}

void CTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Has to come before ResizePages, which needs the new row count and tab thickness.
    Layout();
    ResizePages();
}

void CTabView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Layout stores its font in m_font and leaves the widget's own font alone, so it does not
        // raise another FontChange.
        Layout();
        ResizePages();
    }
}

}  // namespace velmora::pages
