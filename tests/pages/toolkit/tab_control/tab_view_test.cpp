// The tab view alone, offscreen: taps on enabled and disabled tabs, removing pages, the page area
// beside the tabs on each side, and how an enabled and a disabled tab look.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <memory>

#include "pages/toolkit/tab_control/tab_view.h"
#include "platform/ui/drawing.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

struct TabViewTest : ::testing::Test {
    std::unique_ptr<CTabView> view;
    std::vector<QWidget*> pages;

    void Make(uint32_t style = 0, int count = 4) {
        view = std::make_unique<CTabView>(nullptr, style);
        view->resize(480, 640);
        pages.clear();
        for (int i = 0; i < count; ++i) {
            pages.push_back(new QWidget(view.get()));  // owned by the view
            view->InsertPage(u"Tab " + std::u16string(1, char16_t(u'0' + i)), pages.back(), nullptr, true);
        }
        view->SelectPage(0);
        view->show();
        QCoreApplication::processEvents();
    }
    void Tap(int tab) {
        ui::test::TapAt(view.get(), view->TabRect(tab).center());
        QCoreApplication::processEvents();
    }
};

TEST_F(TabViewTest, ADisabledTabCannotBeChosenAndTheDisabledPageOnShowStays) {
    Make();
    view->EnableTab(2, false);
    Tap(2);
    EXPECT_EQ(view->CurrentPage(), 0);
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[2]->isVisible());

    Tap(1);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_TRUE(pages[1]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());

    // Disabling the tab of the page on show leaves it on show; once left it cannot be chosen.
    view->EnableTab(1, false);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_TRUE(pages[1]->isVisible());
    Tap(3);
    Tap(1);
    EXPECT_EQ(view->CurrentPage(), 3);
}

TEST_F(TabViewTest, RemovingTheCurrentPageSelectsTheOneBeforeIt) {
    Make();
    view->SelectPage(2);
    EXPECT_EQ(view->RemovePage(0), pages[0]);  // another page: the selection stays on its page
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_EQ(view->PageWindow(1), pages[2]);
    EXPECT_EQ(view->RemovePage(1), pages[2]);  // the current: the one before it
    EXPECT_EQ(view->CurrentPage(), 0);
    EXPECT_EQ(view->RemovePage(0), pages[1]);  // the first: the new first one
    EXPECT_EQ(view->CurrentPage(), 0);
    EXPECT_EQ(view->RemovePage(5), nullptr);
    EXPECT_EQ(view->RemovePage(0), pages[3]);
    EXPECT_EQ(view->CurrentPage(), -1);
    EXPECT_EQ(view->PageCount(), 0);
}

// The page area lies beside the tabs on the side they are on, the pages fill it.
TEST_F(TabViewTest, ThePageAreaIsBesideTheTabsOnEachSide) {
    struct Case {
        uint32_t style;
        const char* side;
    };
    for (const Case& c : {Case{0, "top"}, Case{TCS_BOTTOM, "bottom"}, Case{TCS_VERTICAL, "left"},
                          Case{TCS_VERTICAL | TCS_RIGHT, "right"}}) {
        SCOPED_TRACE(c.side);
        Make(c.style);
        const QRect page = view->GetPageRect(), tab = view->TabRect(0), all = view->rect();
        ASSERT_FALSE(page.isEmpty());
        EXPECT_FALSE(page.intersects(tab));
        EXPECT_TRUE(all.contains(page));
        const std::string side = c.side;
        if (side == "top") { EXPECT_GT(page.top(), tab.bottom()); }
        if (side == "bottom") { EXPECT_LT(page.bottom(), tab.top()); }
        if (side == "left") { EXPECT_GT(page.left(), tab.right()); }
        if (side == "right") { EXPECT_LT(page.right(), tab.left()); }
        EXPECT_EQ(pages[0]->geometry(), page);
    }
}

// An enabled tab is white, a disabled one the button face (its caption embossed).
TEST_F(TabViewTest, ADisabledTabIsDrawnGrey) {
    Make();
    view->EnableTab(1, false);
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage();
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) shot.save(QString(dir) + "/tab-view.png");
    const qreal ratio = shot.devicePixelRatio();
    auto colourAt = [&](QPoint p) { return QColor(shot.pixel(int(p.x() * ratio), int(p.y() * ratio))); };
    const QRect enabled = view->TabRect(0), disabled = view->TabRect(1);
    // A point inside the tab, clear of its caption and its frame.
    const QPoint in(4, 4);
    EXPECT_EQ(colourAt(enabled.topLeft() + in), QColor(Qt::white));
    EXPECT_EQ(colourAt(disabled.topLeft() + in), ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNFACE)));
}

}  // namespace
}  // namespace velmora::pages
