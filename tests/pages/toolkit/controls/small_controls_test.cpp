// The numeric edit's filter, and the scroll bar window that tells its page what the operator did
// and goes where the page puts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>
#include <vector>

#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

void Type(QWidget& widget, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &release);
}

TEST(NumericEdit, TypedCharactersOtherThanDigitsAndThePointAreTurnedAway) {
    struct Case {
        Qt::Key key;
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {Qt::Key_1, "1", true},       {Qt::Key_2, "2", true},         {Qt::Key_5, "5", true},
        {Qt::Key_Period, ".", true},  {Qt::Key_0, "0", true},         {Qt::Key_9, "9", true},
        {Qt::Key_Minus, "-", false},  {Qt::Key_Comma, ",", false},    {Qt::Key_A, "a", false},
        {Qt::Key_E, "E", false},      {Qt::Key_Plus, "+", false},     {Qt::Key_Space, " ", false},
        {Qt::Key_unknown, "\u00B2", false},  // superscript two is no digit of a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CNumericEdit edit;
        edit.setText(QStringLiteral("7"));
        Type(edit, c.key, QString::fromUtf8(c.text));
        EXPECT_EQ(edit.text(), c.taken ? QStringLiteral("7") + QString::fromUtf8(c.text) : QStringLiteral("7"));
    }
}

TEST(NumericEdit, BackspaceAndEditingKeysWorkPointsAreNotCountedAndPastedTextIsNotFiltered) {
    CNumericEdit edit;
    for (const auto& [key, text] : std::vector<std::pair<Qt::Key, const char*>>{
             {Qt::Key_1, "1"}, {Qt::Key_2, "2"}, {Qt::Key_Period, "."}, {Qt::Key_5, "5"}, {Qt::Key_Period, "."}})
        Type(edit, key, QString::fromLatin1(text));
    EXPECT_EQ(edit.text(), QStringLiteral("12.5."));  // the page checks the value when it reads it
    Type(edit, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    Type(edit, Qt::Key_Home, QString());
    Type(edit, Qt::Key_Delete, QString());
    EXPECT_EQ(edit.text(), QStringLiteral("2.5"));

    // An on-screen keyboard's characters are typed characters too; a numeric keyboard is asked for.
    EXPECT_TRUE(edit.inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    edit.setText(QString());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("4,2x1"));
    QApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.text(), QStringLiteral("421"));

    // Pasted text is taken as it is.
    QApplication::clipboard()->setText(QStringLiteral("-3,5"));
    if (QApplication::clipboard()->text() != QStringLiteral("-3,5")) GTEST_SKIP() << "no clipboard here";
    edit.setText(QString());
    Type(edit, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("-3,5"));
}

// A scroll bar with the ruler of n results as the playback page sets it: page p = ceil(n / 10),
// range 0 to n + p - 1.
SCROLLINFO Ruler(int results) {
    const uint32_t page = static_cast<uint32_t>((results + 9) / 10);
    return SCROLLINFO{28, SIF_RANGE | SIF_PAGE | SIF_POS, 0, results + static_cast<int>(page) - 1, page, 0, 0};
}

TEST(ScrollBarWnd, TheRangeLeavesAWholePageInViewAndThePositionStaysWithinIt) {
    CScrollBarWnd bar;
    struct Case {
        int results;
        int lastPosition;
        int page;
    };
    for (const Case& c : {Case{25, 25, 3}, Case{30, 30, 3}, Case{1, 1, 1}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.results);
        EXPECT_EQ(bar.SetScrollInfo(Ruler(c.results)), 0);
        EXPECT_EQ(bar.minimum(), 0);
        EXPECT_EQ(bar.maximum(), c.lastPosition);
        EXPECT_EQ(bar.pageStep(), c.page);
        SCROLLINFO info{28, SIF_ALL, -1, -1, 99, -1, -1};
        ASSERT_TRUE(bar.GetScrollInfo(info));
        const SCROLLINFO set = Ruler(c.results);
        EXPECT_EQ(info.nMax, set.nMax);
        EXPECT_EQ(info.nPage, set.nPage);
        EXPECT_EQ(info.nPos, 0);
    }
    bar.SetScrollInfo(Ruler(25));
    EXPECT_EQ(bar.SetScrollPos(12), 0);
    EXPECT_EQ(bar.SetScrollPos(100), 12);
    EXPECT_EQ(bar.GetScrollPos(), 25);
    EXPECT_EQ(bar.SetScrollPos(-4), 25);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    // Only what the mask names is taken.
    bar.SetScrollPos(5);
    bar.SetScrollInfo(SCROLLINFO{28, SIF_POS, 0, 0, 0, 9, 0});
    EXPECT_EQ(bar.GetScrollPos(), 9);
    EXPECT_EQ(bar.maximum(), 25);
    SCROLLINFO nothing{28, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(bar.GetScrollInfo(nothing));
}

TEST(ScrollBarWnd, ItTellsThePageWhatWasDoneAndMovesOnlyWhereThePagePutsIt) {
    CScrollBarWnd bar;
    bar.resize(200, 20);
    bar.SetScrollInfo(Ruler(25));
    bar.SetScrollPos(10);
    std::vector<std::pair<int, int>> heard;
    QObject::connect(&bar, &CScrollBarWnd::Scroll, [&](int code, int thumb) { heard.emplace_back(code, thumb); });

    // Taps on the arrows and on the trough either side of the thumb.
    const auto tap = [&](int x) {
        const QPointF at(x, 10);
        QMouseEvent press(QEvent::MouseButtonPress, at, bar.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&bar, &release);
    };
    tap(196);
    tap(4);
    tap(185);
    tap(25);
    for (QAbstractSlider::SliderAction action : {QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum})
        bar.triggerAction(action);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{SB_LINERIGHT, 0}, {SB_LINELEFT, 0}, {SB_PAGERIGHT, 0},
                                                        {SB_PAGELEFT, 0}, {SB_LEFT, 0}, {SB_RIGHT, 0}}));
    EXPECT_EQ(bar.GetScrollPos(), 10);  // nobody moved it

    // Dragging the thumb: it follows as far as the page takes it.
    heard.clear();
    QObject::connect(&bar, &CScrollBarWnd::Scroll, [&](int code, int thumb) {
        if (code == SB_THUMBTRACK) bar.SetScrollPos(thumb);
    });
    bar.setSliderDown(true);
    bar.setSliderPosition(17);
    EXPECT_EQ(bar.GetScrollPos(), 17);
    bar.setSliderDown(false);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 17}, {SB_THUMBPOSITION, 17}, {SB_ENDSCROLL, 0}}));
}

}  // namespace
}  // namespace velmora::pages
