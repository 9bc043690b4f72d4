// A page's scroll bar (the Expert and Playback pages' ensemble ruler). It has no behaviour of its
// own: it tells the page what the operator did (Scroll, with the system's scroll codes) and stays
// where it is until the page sets its position, as the pages expect of a scroll bar. The range,
// page and position travel between pages as a SCROLLINFO record ("SetScrollInfo").
//
//     connect(m_scrollEnsemble, &CScrollBarWnd::Scroll, this, [this](int code, int thumb) { OnHScroll(code, thumb); });
//     m_scrollEnsemble->SetScrollInfo(info);
//     m_scrollEnsemble->SetScrollPos(position);
#pragma once

#include <QScrollBar>

#include <cstdint>

// The scroll bar's range, page and position: 28 bytes as it travels between pages.
struct SCROLLINFO {
    uint32_t cbSize;
    uint32_t fMask;  // which of the fields below count (SIF_*)
    int32_t nMin;
    int32_t nMax;
    uint32_t nPage;
    int32_t nPos;
    int32_t nTrackPos;
};
static_assert(sizeof(SCROLLINFO) == 28);

inline constexpr uint32_t SIF_RANGE = 0x1;
inline constexpr uint32_t SIF_PAGE = 0x2;
inline constexpr uint32_t SIF_POS = 0x4;
inline constexpr uint32_t SIF_DISABLENOSCROLL = 0x8;
inline constexpr uint32_t SIF_TRACKPOS = 0x10;
inline constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// What the operator did to a scroll bar.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

class CScrollBarWnd : public QScrollBar {
    Q_OBJECT

public:
    explicit CScrollBarWnd(QWidget* parent = nullptr) : CScrollBarWnd(Qt::Horizontal, parent) {}
    CScrollBarWnd(Qt::Orientation orientation, QWidget* parent);

    // Takes what info's mask names: the range (positions nMin to nMax - nPage + 1), the page and the
    // position (kept within the range). Returns the position.
    int SetScrollInfo(const SCROLLINFO& info);
    // Fills what info's mask asks for; false when it asks for nothing.
    bool GetScrollInfo(SCROLLINFO& info) const;
    // Moves the thumb (kept within the range); returns the position it had.
    int SetScrollPos(int position);
    int GetScrollPos() const { return value(); }

Q_SIGNALS:
    // The operator's action (SB_*); the thumb's position for SB_THUMBTRACK and SB_THUMBPOSITION.
    void Scroll(int code, int thumbPosition);

private:
    void OnAction(int action);
    void ApplyRange();

    int m_min = 0;
    int m_max = 100;
    uint32_t m_page = 0;
};
