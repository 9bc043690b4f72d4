/*
 * Turns Qt's slider actions into Scroll signals with system scroll codes and leaves moving the
 * thumb to the page. OnAction undoes Qt's move before reporting it; the page answers through
 * SetScrollInfo or SetScrollPos. The range is stored as given, while ApplyRange hands Qt one
 * shortened by the page.
 */
#include "pages/toolkit/controls/scroll_bar_wnd.h"

#include <algorithm>

CScrollBarWnd::CScrollBarWnd(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    ApplyRange();
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        emit Scroll(SB_THUMBPOSITION, sliderPosition());
        emit Scroll(SB_ENDSCROLL, 0);
    });
}

void CScrollBarWnd::ApplyRange() {
    // The last position leaves a whole page in view.
    const int64_t last = int64_t{m_max} - std::max<int64_t>(int64_t{m_page} - 1, 0);
    // With range 0 to 99 and page 10, last is 90; an oversized page clamps to m_min. The inner max
    // keeps the clamp's bounds ordered when m_max is below m_min.
    setRange(m_min, static_cast<int>(std::clamp<int64_t>(last, m_min, std::max(m_min, m_max))));
    setPageStep(static_cast<int>(std::min<uint32_t>(m_page, INT32_MAX)));
    setSingleStep(1);
}

int CScrollBarWnd::SetScrollInfo(const SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        m_min = info.nMin;
        m_max = info.nMax;
    }
    if (info.fMask & SIF_PAGE) m_page = info.nPage;
    if (info.fMask & (SIF_RANGE | SIF_PAGE)) ApplyRange();
    // Must follow ApplyRange, because setValue clamps to the range in force.
    if (info.fMask & SIF_POS) setValue(info.nPos);
    return value();
}

bool CScrollBarWnd::GetScrollInfo(SCROLLINFO& info) const {
    if (!(info.fMask & SIF_ALL)) return false;
    if (info.fMask & SIF_RANGE) {
        info.nMin = m_min;
        info.nMax = m_max;
    }
    if (info.fMask & SIF_PAGE) info.nPage = m_page;
    if (info.fMask & SIF_POS) info.nPos = value();
    if (info.fMask & SIF_TRACKPOS) info.nTrackPos = sliderPosition();
    return true;
}

int CScrollBarWnd::SetScrollPos(int position) {
    const int previous = value();
    setValue(position);
    return previous;
}

void CScrollBarWnd::OnAction(int action) {
    // The scroll bar stays where it was: the page decides where it goes.
    const int proposed = sliderPosition();
    // Qt sets the value from the slider position once this signal returns, so resetting it here
    // cancels the move.
    setSliderPosition(value());
    switch (action) {
        case SliderSingleStepSub: emit Scroll(SB_LINEUP, 0); break;
        case SliderSingleStepAdd: emit Scroll(SB_LINEDOWN, 0); break;
        case SliderPageStepSub: emit Scroll(SB_PAGEUP, 0); break;
        case SliderPageStepAdd: emit Scroll(SB_PAGEDOWN, 0); break;
        case SliderToMinimum: emit Scroll(SB_TOP, 0); break;
        case SliderToMaximum: emit Scroll(SB_BOTTOM, 0); break;
        case SliderMove: emit Scroll(SB_THUMBTRACK, proposed); break;
        default: break;
    }
}
