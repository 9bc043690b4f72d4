// The icon button: where icon and caption go, how each state looks (pressed, checked, disabled,
// focused, hovered), the hover that ends on the timer, the popup menu, the check box, the shell
// target, and the focus a disabled button hands on.
#include "pages/toolkit/controls/icon_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/resources.h"
#include "tests/pages/toolkit/controls/control_pixels.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using test::CountColor;
using test::InkBox;
using test::Shot;

// --- Where the icon goes ---------------------------------------------------------------------------

TEST(IconPlacement, TheIconAndTheCaptionShareTheButtonByTheAlignment) {
    const QRect item(0, 0, 100, 40);
    const QSize icon(16, 16);
    struct Case {
        const char* what;
        int align;
        bool hasCaption;
        bool shift;
        QRect icon;
        QRect caption;
    };
    const Case cases[] = {
        {"left, alone: centred", kAlignLeft, false, false, {42, 12, 16, 16}, item},
        {"left of the caption", kAlignLeft, true, false, {3, 12, 16, 16}, {19, 0, 81, 40}},
        {"above, alone: centred", kAlignAbove, false, false, {42, 12, 16, 16}, item},
        {"above the caption", kAlignAbove, true, false, {42, 3, 16, 16}, {0, 16, 100, 24}},
        {"right, alone: centred across only", kAlignRight, false, false, {42, 0, 16, 16}, item},
        {"right of the caption", kAlignRight, true, false, {81, 12, 16, 16}, {3, 0, 78, 40}},
        {"another value: the corner", 7, true, false, {0, 0, 16, 16}, item},
        {"pressed: one pixel down and right", kAlignLeft, true, true, {4, 13, 16, 16}, {19, 0, 81, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImagePlacement placed = PrepareImageRect(c.align, c.hasCaption, item, item, c.shift, icon, 3, 1);
        EXPECT_EQ(placed.icon, c.icon);
        EXPECT_EQ(placed.caption, c.caption);
    }
    // An icon larger than the button is centred over it and cut by its edges.
    EXPECT_EQ(PrepareImageRect(kAlignLeft, false, QRect(0, 0, 10, 10), QRect(0, 0, 10, 10), false, icon, 3, 1).icon,
              QRect(-3, -3, 16, 16));
}

// --- How it looks ----------------------------------------------------------------------------------

const QColor kFace(200, 200, 200), kText(0, 0, 0), kLight(255, 255, 255), kShadow(100, 100, 100);
const QColor kActive(255, 0, 0), kIdle(0, 160, 0), kDisabled(0, 0, 255);

QIcon Solid(const QColor& color) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    return QIcon(QPixmap::fromImage(image));
}

// The pixels of area that are nearer to color than to anything else of the caption's (within a
// third of the way to the face colour), on the face colour: antialiased text has few exact pixels.
QImage Keep(const QImage& image, const QColor& color, const QRect& area) {
    QImage kept(image.size(), QImage::Format_RGB32);
    kept.fill(kFace);
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const int limit = distance(color, kFace) / 3;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixelColor(x, y), color) < limit) kept.setPixelColor(x, y, color);
    return kept;
}

// Known system colours for the buttons made while it lives, and a page to put them on.
class ButtonLooks : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = QApplication::palette();
        QPalette palette = m_saved;
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Window, kFace);
        palette.setColor(QPalette::ButtonText, kText);
        palette.setColor(QPalette::Light, kLight);
        palette.setColor(QPalette::Dark, kShadow);
        QApplication::setPalette(palette);
        m_page = std::make_unique<QWidget>();
        m_page->resize(300, 200);
        m_page->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    }
    void TearDown() override {
        m_page.reset();
        QApplication::setPalette(m_saved);
    }
    CIconButton* Button(uint32_t style = BS_PUSHBUTTON, QRect at = QRect(10, 10, 120, 40)) {
        auto* button = new CIconButton(style, m_page.get());  // owned by the page
        button->setGeometry(at);
        return button;
    }
    void ShowActive() {
        m_page->show();
        m_page->activateWindow();
        QApplication::setActiveWindow(m_page.get());
        ui::PumpEventsUntil([&] { return m_page->isActiveWindow(); }, std::chrono::seconds(5));
    }
    // The colours along the button's top edge and its bottom edge.
    static QColor Top(const QImage& shot) { return shot.pixelColor(shot.width() / 2, 0); }
    static QColor Bottom(const QImage& shot) { return shot.pixelColor(shot.width() / 2, shot.height() - 1); }

    std::unique_ptr<QWidget> m_page;

private:
    QPalette m_saved;
};

TEST_F(ButtonLooks, PressedSinksAndMovesTheIconIdleFlatHasNoEdge) {
    CIconButton* button = Button();
    button->SetIcons(Solid(kActive), 16, 16);
    QImage idle = Shot(*button);
    EXPECT_EQ(Top(idle), kFace);
    EXPECT_EQ(Bottom(idle), kFace);
    const QRect idleIcon = InkBox(idle, kFace);
    EXPECT_EQ(idleIcon.size(), QSize(16, 16));

    button->setDown(true);
    const QImage pressed = Shot(*button);
    EXPECT_EQ(Top(pressed), kShadow);  // sunken: dark above, light below
    EXPECT_EQ(Bottom(pressed), kLight);
    EXPECT_EQ(CountColor(pressed, kActive), 256);
    EXPECT_EQ(CountColor(pressed, kActive, idleIcon.translated(1, 1)), 256);
}

TEST_F(ButtonLooks, ACheckedCheckBoxSinksWithoutMovingAndEveryTapFlipsIt) {
    CIconButton* box = Button(BS_AUTOCHECKBOX);
    box->setText(QStringLiteral("Grid"));
    box->SetIcons(Solid(kActive), 16, 16);
    EXPECT_EQ(box->m_bCheckBox, 1);
    const QImage off = Shot(*box);
    box->click();
    EXPECT_EQ(box->m_nCheck, 1);
    const QImage on = Shot(*box);
    EXPECT_EQ(Top(on), kShadow);
    EXPECT_EQ(Bottom(on), kLight);
    EXPECT_EQ(InkBox(on, kFace).isEmpty(), false);
    // Icon and caption stay where they were: inside the edge, the pictures are the same.
    const QRect inside = on.rect().adjusted(1, 1, -1, -1);
    EXPECT_EQ(on.copy(inside), off.copy(inside));
    box->click();
    EXPECT_EQ(box->m_nCheck, 0);
    EXPECT_EQ(Shot(*box), off);
}

TEST_F(ButtonLooks, ADisabledCaptionIsEngravedAndTheOnlyIconShowsInEveryState) {
    CIconButton* button = Button();
    button->setText(QStringLiteral("Units"));
    button->SetIcons(Solid(kActive), 16, 16);
    const QImage enabled = Shot(*button);
    EXPECT_GT(CountColor(enabled, kText), 10);
    button->setEnabled(false);
    const QImage disabled = Shot(*button);
    EXPECT_EQ(CountColor(disabled, kText), 0);
    // A dark copy, and a light one a pixel down and to the right of it.
    const QRect caption(40, 0, 80, 40);
    const QRect dark = InkBox(Keep(disabled, kShadow, caption), kFace);
    const QRect light = InkBox(Keep(disabled, kLight, caption), kFace);
    ASSERT_FALSE(dark.isEmpty());
    EXPECT_EQ(light.bottomRight(), dark.bottomRight() + QPoint(1, 1));
    EXPECT_EQ(CountColor(disabled, kActive), 256);

    // A disabled icon of its own replaces it.
    button->SetIcons(Solid(kActive), 16, 16, QIcon(), 0, 0, Solid(kDisabled), 16, 16);
    EXPECT_EQ(CountColor(Shot(*button), kDisabled), 256);
}

TEST_F(ButtonLooks, FocusShowsAFocusRectangleAndNotFlatTheBlackFrame) {
    ShowActive();
    CIconButton* flat = Button(BS_PUSHBUTTON, QRect(10, 10, 120, 40));
    CIconButton* raised = Button(BS_PUSHBUTTON, QRect(10, 60, 120, 40));
    CIconButton* byDefault = Button(BS_DEFPUSHBUTTON, QRect(10, 110, 120, 40));
    raised->m_bFlat = 0;
    byDefault->m_bFlat = 0;
    for (CIconButton* b : {flat, raised, byDefault}) b->show();

    // A default button that is not flat has its black frame, focused or not.
    EXPECT_EQ(byDefault->m_bDefault, 1);
    EXPECT_EQ(byDefault->m_nTypeStyle, BS_PUSHBUTTON);
    EXPECT_EQ(Top(Shot(*byDefault)), QColor(Qt::black));
    EXPECT_EQ(Top(Shot(*raised)), kLight);  // raised, no frame

    raised->setFocus();
    ASSERT_TRUE(raised->hasFocus());
    QImage shot = Shot(*raised);
    EXPECT_EQ(Top(shot), QColor(Qt::black));
    // The dotted rectangle, three pixels inside the frame.
    EXPECT_GT(CountColor(shot, kText, QRect(10, 4, 100, 1)), 20);
    EXPECT_EQ(CountColor(shot, kText, QRect(10, 3, 100, 1)), 0);

    // Flat: no focus rectangle unless asked for.
    flat->setFocus();
    EXPECT_EQ(CountColor(Shot(*flat), kText), 0);
    flat->m_bDrawFlatFocus = 1;
    EXPECT_GT(CountColor(Shot(*flat), kText, QRect(10, 3, 100, 1)), 20);
}

TEST_F(ButtonLooks, AnIdleIconShowsUntilTheStylusHoversAndTheHoverEndsOnTheTimer) {
    ui::ScopedFakeTimers timers;  // before the button: its hover timer is a fake one
    ShowActive();
    CIconButton* button = Button();
    button->show();
    button->SetIcons(Solid(kActive), 16, 16, Solid(kIdle), 16, 16);
    EXPECT_EQ(CountColor(Shot(*button), kIdle), 256);

    const QPoint over(60, 20);
    QCursor::setPos(button->mapToGlobal(over));
    QMouseEvent move(QEvent::MouseMove, QPointF(over), button->mapToGlobal(QPointF(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_EQ(button->m_bMouseOver, 1);
    EXPECT_EQ(button->m_nTimer, uint32_t(CIconButton::kHoverTimer));
    QImage hovered = Shot(*button);
    EXPECT_EQ(CountColor(hovered, kActive), 256);
    EXPECT_EQ(Top(hovered), kLight);  // flat, risen under the stylus

    // A tick while the stylus is still over it changes nothing.
    timers.Advance(CIconButton::kHoverPeriod);
    QApplication::processEvents();
    EXPECT_EQ(Shot(*button), hovered);

    // Two ticks after the stylus left, it is idle again.
    QCursor::setPos(button->mapToGlobal(QPoint(200, 100)));
    QApplication::processEvents();
    EXPECT_EQ(button->m_bMouseOver, 1);  // the window system says nothing: the timer finds out
    timers.Advance(CIconButton::kHoverPeriod * 2);
    QApplication::processEvents();
    EXPECT_EQ(button->m_bMouseOver, 0);
    EXPECT_EQ(button->m_nTimer, 0u);
    EXPECT_EQ(timers.ActiveCount(), 0u);
    const QImage idle = Shot(*button);
    EXPECT_EQ(CountColor(idle, kIdle), 256);
    EXPECT_EQ(Top(idle), kFace);

    // A button that goes while hovered takes its timer with it.
    QCursor::setPos(button->mapToGlobal(over));
    QApplication::sendEvent(button, &move);
    EXPECT_EQ(timers.ActiveCount(), 1u);
    delete button;
    EXPECT_EQ(timers.ActiveCount(), 0u);
    timers.Advance(CIconButton::kHoverPeriod * 4);
    QApplication::processEvents();
}

TEST_F(ButtonLooks, TheHoverIsDroppedWhenTheButtonIsDisabledOrLosesTheFocus) {
    ui::ScopedFakeTimers timers;
    ShowActive();
    CIconButton* button = Button();
    button->show();
    const QPoint over(60, 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(over), button->mapToGlobal(QPointF(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    ASSERT_EQ(button->m_bMouseOver, 1);
    button->setEnabled(false);
    EXPECT_EQ(button->m_bMouseOver, 0);
    EXPECT_EQ(timers.ActiveCount(), 0u);

    // Not flat: no hover at all.
    button->setEnabled(true);
    button->m_bFlat = 0;
    QApplication::sendEvent(button, &move);
    EXPECT_EQ(button->m_bMouseOver, 0);
}

// --- What a tap does -------------------------------------------------------------------------------

class MenuButton : public ButtonLooks {
protected:
    // A tap on an item of an open popup, as the stylus gives it.
    static void TapItem(QMenu& popup, QAction& item) {
        const QPointF at = popup.actionGeometry(&item).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, popup.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, popup.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&popup, &press);
        QApplication::sendEvent(&popup, &release);
    }
    void SetUp() override {
        ButtonLooks::SetUp();
        m_module = ui::ResourceModule::Register(u"IconButtonMenuTest");
        ui::MenuResource menu;
        menu.items = {ui::MenuItem::Popup(u"Display", {ui::MenuItem::Command(u"Digits", 6139),
                                                        ui::MenuItem::Command(u"Graph", 6140)})};
        m_module->SetMenu(6138, menu);
    }
    void TearDown() override {
        ui::ResourceModule::Unregister(m_module->Handle());
        ButtonLooks::TearDown();
    }
    std::shared_ptr<ui::ResourceModule> m_module;
};

TEST_F(MenuButton, TheChosenCommandReachesItsTargetAndTheButtonIsPressedWhileThePopupIsOpen) {
    ShowActive();
    CIconButton* button = Button();
    button->setText(QStringLiteral("Display"));
    button->show();
    std::vector<uint32_t> commands;
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(button->SetMenu(PageResources(m_module), 6138, [&](uint32_t id) { commands.push_back(id); }, true), 0);

    bool pressedWhileOpen = false;
    QPoint popupAt;
    ui::Post([&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        popupAt = popup->pos();
        const QImage shot = Shot(*button);
        pressedWhileOpen = Top(shot) == kShadow && button->m_bMenuShown;
        QAction* graph = ui::FindCommand(popup, 6140);
        ASSERT_NE(graph, nullptr);
        TapItem(*popup, *graph);
    });
    button->click();
    EXPECT_TRUE(pressedWhileOpen);
    EXPECT_EQ(popupAt, button->mapToGlobal(QPoint(0, button->height())));  // under its lower-left corner
    EXPECT_EQ(commands, std::vector<uint32_t>{6140});
    EXPECT_EQ(clicks, 1);  // the page still hears the tap
    EXPECT_EQ(button->m_bMenuShown, 0);
    EXPECT_EQ(Top(Shot(*button)), kFace);
}

// The pages make their menus themselves: a plain menu of commands (the Setup page's "Configuration
// File", the Test page's "Instrument") pops up as well as a resource's first popup, and an empty
// one shows nothing.
TEST_F(MenuButton, AMenuThePageMadePopsUpWhetherPlainOrWithAPopupFirst) {
    ShowActive();
    const std::vector<ui::MenuItem> commands = {ui::MenuItem::Command(u"Load...", 6301),
                                                ui::MenuItem::Command(u"Factory Default", 6302)};
    const struct {
        const char* name;
        std::vector<ui::MenuItem> items;
        std::vector<uint32_t> chosen;
    } cases[] = {
        {"plain", commands, {6302}},
        {"popup first", {ui::MenuItem::Popup(u"File", commands)}, {6302}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CIconButton* button = Button();
        button->show();
        auto menu = std::make_unique<QMenu>();
        ui::AppendMenuItems(menu.get(), c.items);
        std::vector<uint32_t> chosen;
        EXPECT_EQ(button->SetMenuHandle(std::move(menu), [&](uint32_t id) { chosen.push_back(id); }, false), 0);
        bool opened = false;
        ui::Post([&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            opened = true;
            QAction* item = ui::FindCommand(popup, 6302);
            ASSERT_NE(item, nullptr);
            TapItem(*popup, *item);
        });
        button->click();
        QCoreApplication::processEvents();  // the posted look ends here when nothing opened
        EXPECT_EQ(opened, !c.chosen.empty());
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(button->m_bMenuShown, 0);
    }
}

TEST_F(MenuButton, AMenuThatIsNotThereLeavesNoMenuButKeepsTheTarget) {
    CIconButton* button = Button();
    bool notified = false;
    EXPECT_EQ(button->SetMenu(PageResources(m_module), 6999, [&](uint32_t) { notified = true; }, true), 1);
    EXPECT_EQ(button->m_hMenu, nullptr);
    ASSERT_TRUE(static_cast<bool>(button->m_hMenuNotify));
    EXPECT_EQ(button->SetMenu(PageResources(m_module), 6138, nullptr, false), 0);
    EXPECT_NE(button->m_hMenu, nullptr);
    EXPECT_EQ(button->SetMenu(PageResources(m_module), 0, nullptr, false), 0);  // no menu any more
    EXPECT_EQ(button->m_hMenu, nullptr);
    button->click();  // an ordinary button now
    EXPECT_FALSE(notified);
}

// Receives what the desktop would open.
class Opener : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> opened;
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(ButtonLooks, ATargetIsOpenedByTheDesktop) {
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    CIconButton* link = Button();
    link->m_szTarget = u"https://example.org/velmora/help.html";
    link->click();
    CIconButton* document = Button();
    document->m_szTarget = u"/media/card/Manual.pdf";
    document->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.org/velmora/help.html")));
    EXPECT_EQ(opener.opened[1], QUrl::fromLocalFile(QStringLiteral("/media/card/Manual.pdf")));
}

TEST_F(ButtonLooks, ADisabledButtonHandsTheFocusToTheNextTabStopOrElseToItsDialog) {
    ShowActive();
    CIconButton* first = Button(BS_PUSHBUTTON, QRect(10, 10, 80, 30));
    auto* label = new QWidget(m_page.get());  // takes no focus
    CIconButton* hidden = Button(BS_PUSHBUTTON, QRect(10, 50, 80, 30));
    CIconButton* next = Button(BS_PUSHBUTTON, QRect(10, 90, 80, 30));
    label->show();
    first->show();
    next->show();
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    first->setEnabled(false);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_FALSE(hidden->hasFocus());

    // The last one standing gives it to the page.
    next->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), m_page.get());
}

}  // namespace
}  // namespace velmora::pages

#include "icon_button_test.moc"
