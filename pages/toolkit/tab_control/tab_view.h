// CTabView: the window that shows a control's pages. It draws its own tabs (on top, at the bottom,
// on the left or on the right, the side tabs with their text turned), keeps one page per tab and
// shows exactly one of them in the area beside the tabs. A tab can be disabled: its page can then
// not be chosen (a tap on it leaves the page on show), which is how a running measurement keeps
// the operator on its page. Tabs that do not fit one row wrap into further rows that share out
// the width; every tab is at least a touch target.
//
// Threads: the widget and its changes belong to the GUI thread. The page interfaces may be reached
// from any thread (CallCurrent, ForEachPage): off the GUI thread that happens under the view's
// lock, which the GUI thread also takes to insert or remove a page, so a page is never removed
// while a worker is calling it. A page called off the GUI thread only posts (pages/README.md), so
// the lock is held briefly. On the GUI thread pages are called without the lock.
#pragma once

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pages/toolkit/records/page_command.h"

namespace velmora::pages {

// Tab placement styles (as the tab window's style bits).
inline constexpr uint32_t TCS_BOTTOM = 0x2;
inline constexpr uint32_t TCS_RIGHT = 0x2;
inline constexpr uint32_t TCS_VERTICAL = 0x80;

class CTabView : public QWidget {
    Q_OBJECT
    // What the view shows, for whoever looks at it from outside (accessibility, tests).
    Q_PROPERTY(QStringList tabCaptions READ TabCaptions)
    Q_PROPERTY(int currentTab READ CurrentPage)

public:
    // The handheld's sizes, scaled with the view: the tabs' font ("Arial", 16), the margin around
    // the page area and the extra space of the tab rows, in the handheld's pixels.
    static constexpr int kTabFontHeight = 16;
    static constexpr int kPageMargin = 3;
    static constexpr int kRowSpace = 5;

    explicit CTabView(QWidget* parent, uint32_t style = 0);
    ~CTabView() override;

    uint32_t Style() const { return m_style; }

    // Appends a tab and its page (GUI thread). The page is disabled and hidden, placed at the page
    // rectangle, and becomes the current page when it is enabled or the only one. `page` may be
    // null (a page without a window keeps its tab). Returns the tab's index.
    int InsertPage(std::u16string caption, QWidget* page, IPageCommand* face, bool enabled);
    // Removes a tab (GUI thread); the page window is hidden and returned (null for an index out of
    // range). Removing the current page selects the one before it (or the new first one).
    QWidget* RemovePage(int index);
    // Shows the page of a tab (GUI thread); nothing for an index out of range or the current one.
    void SelectPage(int index);
    // Sets whether a tab can be chosen and repaints it; the page and the selection stay.
    void EnableTab(int index, bool enabled);

    int PageCount() const;
    int CurrentPage() const { return m_current.load(); }
    Q_INVOKABLE bool IsTabEnabled(int index) const;
    std::u16string Caption(int index) const;
    QStringList TabCaptions() const;
    QWidget* PageWindow(int index) const;
    // The page's interface; null for an index out of range. Any thread.
    IPageCommand* GetPageInterface(int index) const;

    // The client area less the tabs (GUI thread), and every page moved there.
    QRect GetPageRect() const;
    void ResizePages();
    // Where a tab is (GUI thread).
    Q_INVOKABLE QRect TabRect(int index) const;

    // Calls a page, from any thread: the current page, or every page in tab order whose interface
    // exists and is not `except`. Off the GUI thread the view's lock is held for the calls.
    HRESULT CallCurrent(const std::function<HRESULT(IPageCommand&)>& call) const;
    void ForEachPage(const std::function<void(IPageCommand&)>& call, const void* except = nullptr) const;

    // Runs just before a page leaves the view (index and window).
    std::function<void(int, QWidget*)> onPageRemoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Entry {
        std::u16string caption;
        QPointer<QWidget> window;
        IPageCommand* face = nullptr;
        bool enabled = true;
    };
    // The tabs' rectangles, rows and fonts for the view's size (GUI thread).
    void Layout();
    bool Vertical() const { return (m_style & TCS_VERTICAL) != 0; }
    bool FarSide() const { return (m_style & TCS_BOTTOM) != 0; }
    void DrawTab(QPainter& painter, int index) const;

    mutable std::recursive_mutex m_lock;  // guards m_pages against calls from other threads
    std::vector<Entry> m_pages;
    std::atomic<int> m_current{-1};
    uint32_t m_style = 0;
    // Layout, GUI thread only.
    QFont m_font;
    std::vector<QRect> m_tabRects;
    int m_rows = 0;
    int m_tabThickness = 0;  // a tab's height (its width for side tabs)
    int m_margin = 3;
    int m_rowSpace = 5;
};

}  // namespace velmora::pages
