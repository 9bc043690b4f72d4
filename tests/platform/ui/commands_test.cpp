/*
 * Checks that menu and toolbar resources turn into Qt actions that carry numeric command ids, and
 * that triggering an action hands its id to a callback. The menu tests share one sample tree,
 * built as a menu of its own or appended to a window's menu bar. The toolbar test cuts a picture
 * strip into cells and draws each button's id from a counter it keeps itself. Item and button
 * states are written to an action and read back from it, so the action is the only place they are
 * kept between the two calls.
 */
#include "platform/ui/commands.h"

#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QToolButton>

#include <vector>

using namespace velmora::ui;

namespace {

// The ids are all different, so a lookup by id has a single right answer. One item is greyed and
// another checked, at different depths, to show that the build carries both flags along.
MenuResource SampleMenu() {
    return MenuResource{{
        MenuItem::Popup(u"&File", {MenuItem::Command(u"&Open", 100), MenuItem::Separator(),
                                   MenuItem::Popup(u"Export", {MenuItem::Command(u"CSV", 110),
                                                               MenuItem::Command(u"XML", 111, MFS_GRAYED)})}),
        MenuItem::Popup(u"&View", {MenuItem::Command(u"Digits", 200, MFS_CHECKED)}),
    }};
}

}  // namespace

TEST(MergedCommands, IdsAreRoutedByRange) {
    // The cases sit on both sides of each border: 32999 belongs to no range, 33000 to 42999 goes
    // to the menu event, and 43000 up to 65535, the largest 16-bit id, to the toolbar event.
    const std::pair<uint32_t, int32_t> cases[] = {
        {1, 0}, {32999, 0}, {33000, kMenuCommandEvent}, {42999, kMenuCommandEvent},
        {43000, kToolbarCommandEvent}, {65535, kToolbarCommandEvent},
    };
    for (const auto& [id, event] : cases) EXPECT_EQ(MergedCommandEvent(id), event) << id;
}

TEST(Menus, ResourcesBecomeActionTreesCarryingTheirIds) {
    auto menu = BuildMenu(SampleMenu());
    // An ASSERT, because the lookups below rely on these entries being there; the same holds for
    // the size check before `actions()[0]`.
    ASSERT_EQ(menu->actions().size(), 2);
    QMenu* file = SubMenuAt(menu.get(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "&File");
    ASSERT_EQ(file->actions().size(), 3);
    EXPECT_EQ(CommandId(file->actions()[0]), 100u);
    EXPECT_TRUE(file->actions()[1]->isSeparator());
    // Id 0 means "no command". That is why the search for 0 further down must find nothing,
    // although this separator answers 0.
    EXPECT_EQ(CommandId(file->actions()[1]), 0u);
    // The menu has two entries, so index 2 is one past the end and must give null.
    EXPECT_EQ(SubMenuAt(menu.get(), 2), nullptr);

    QAction* xml = FindCommand(menu.get(), 111);  // two levels down
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->text(), "XML");
    // The whole state is compared, so the item must be greyed and not checked as well.
    EXPECT_EQ(MenuItemState(xml), MFS_GRAYED);
    EXPECT_EQ(MenuItemState(FindCommand(menu.get(), 200)), MFS_CHECKED);
    EXPECT_EQ(FindCommand(menu.get(), 999), nullptr);
    EXPECT_EQ(FindCommand(menu.get(), 0), nullptr);
}

TEST(Menus, ItemStatesRoundTrip) {
    QAction action("item");
    // One action goes through all the states, so each call must also clear what the one before it
    // set: MFS_CHECKED has to drop the grey, and MFS_ENABLED at the end has to drop both flags.
    const uint32_t states[] = {MFS_GRAYED, MFS_CHECKED, MFS_GRAYED | MFS_CHECKED, MFS_ENABLED};
    for (uint32_t state : states) {
        SetMenuItemState(&action, state);
        EXPECT_EQ(MenuItemState(&action), state) << state;
    }
}

TEST(Menus, ATriggeredItemDeepInTheMenuBarReachesTheHandlerWithItsId) {
    QMainWindow window;
    AppendMenuItems(window.menuBar(), SampleMenu().items);
    std::vector<uint32_t> received;
    ConnectCommands(window.menuBar(), &window, [&](uint32_t id) { received.push_back(id); });

    // Triggered against the menu's order, 110 before 100, so the received list shows the order of
    // the triggers.
    FindCommand(window.menuBar(), 110)->trigger();
    FindCommand(window.menuBar(), 100)->trigger();
    SubMenuAt(window.menuBar(), 0)->menuAction()->trigger();  // a popup carries no command
    EXPECT_EQ(received, (std::vector<uint32_t>{110, 100}));
}

TEST(Toolbars, AResourceGivesButtonsWithTheirCellsAndNewIds) {
    QMainWindow window;
    QToolBar* toolbar = window.addToolBar("main");
    // Cells: red for the first button, green for the second.
    QImage strip(32, 15, QImage::Format_RGB32);
    // The strip holds two cells of 16 pixels for three resource entries. The 0 entry uses up no
    // cell, so 101 takes the second one, the green.
    strip.fill(Qt::red);
    for (int y = 0; y < 15; ++y)
        for (int x = 16; x < 32; ++x) strip.setPixelColor(x, y, Qt::green);

    uint32_t next = kFirstMergedToolbarId;
    std::vector<std::pair<uint32_t, uint16_t>> map;
    // The callback runs for the entries other than 0, in their order. It notes the pair before it
    // counts on, so 100 becomes 43000 and 101 becomes 43001.
    const auto buttons = AddToolbarResource(toolbar, ToolbarResource{16, 15, {100, 0, 101}}, strip, [&](uint16_t own) {
        map.emplace_back(next, own);
        return next++;
    });
    ASSERT_EQ(buttons.size(), 3u);
    // The 0 entry keeps its place as a null, so positions in the result match those in the
    // resource. A caller must check for null before using an element.
    EXPECT_EQ(buttons[1], nullptr);
    EXPECT_EQ(CommandId(buttons[0]), 43000u);
    EXPECT_EQ(CommandId(buttons[2]), 43001u);
    EXPECT_EQ(map, (std::vector<std::pair<uint32_t, uint16_t>>{{43000, 100}, {43001, 101}}));
    EXPECT_EQ(buttons[2]->icon().pixmap(16, 15).toImage().pixelColor(3, 3), QColor(Qt::green));
    EXPECT_EQ(buttons[0]->icon().pixmap(16, 15).toImage().pixelColor(3, 3), QColor(Qt::red));

    std::vector<uint32_t> received;
    ConnectCommands(toolbar, &window, [&](uint32_t id) { received.push_back(id); });
    // The click goes to the widget the toolbar made for the action, so the path from the button to
    // the callback is covered too.
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(buttons[2]));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(received, (std::vector<uint32_t>{43001}));
    EXPECT_EQ(FindCommand(toolbar, 43001), buttons[2]);
}

TEST(Toolbars, ButtonStatesRoundTripAndADisabledButtonSendsNothing) {
    QToolBar toolbar;
    QAction* action = AddToolbarButton(&toolbar, QImage(), 43000, u"Start");
    EXPECT_EQ(action->toolTip(), "Start");
    // Unlike a menu item, where no flags means enabled, a button is enabled only by its own bit:
    // state 0 is a disabled button.
    const uint32_t states[] = {TBSTATE_ENABLED, 0, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTATE_ENABLED | TBSTATE_PRESSED,
                               TBSTATE_ENABLED | TBSTATE_HIDDEN};
    for (uint32_t state : states) {
        SetButtonState(action, state);
        EXPECT_EQ(ButtonState(action), state) << state;
    }
    // The loop leaves the button enabled and hidden, so it must be disabled here first. Qt ignores
    // click() on a disabled button.
    SetButtonState(action, 0);
    std::vector<uint32_t> received;
    ConnectCommands(&toolbar, &toolbar, [&](uint32_t id) { received.push_back(id); });
    qobject_cast<QToolButton*>(toolbar.widgetForAction(action))->click();
    EXPECT_TRUE(received.empty());
}

TEST(Toolbars, StripsAreCutIntoAsManyCellsAsFit) {
    QImage strip(40, 10, QImage::Format_RGB32);
    // 40 / 16 gives two whole cells and the 8 pixels left over are dropped. The optional count can
    // only lower that: 1 gives one cell, 5 still gives two.
    EXPECT_EQ(SplitImageStrip(strip, QSize(16, 10)).size(), 2u);
    EXPECT_EQ(SplitImageStrip(strip, QSize(16, 10), 1).size(), 1u);
    EXPECT_EQ(SplitImageStrip(strip, QSize(16, 10), 5).size(), 2u);
    EXPECT_TRUE(SplitImageStrip(QImage(), QSize(16, 10)).empty());
    // A cell without width yields an empty list, so callers need not check the size before they
    // ask.
    EXPECT_TRUE(SplitImageStrip(strip, QSize(0, 10)).empty());
}
