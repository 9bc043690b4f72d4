/*
 * Builds a base menu and a control's menu and toolbar in memory, merges the control's into the
 * main program's, and checks the resulting texts, order and ids. Each test resets first, since
 * that sets the starting state, then merges under a control index, then looks ids up. The lookup
 * works both ways: a new id gives the index and the control's own id, and those two give the new
 * id back. Menu and toolbar ids are numbered separately: the command object reports the next menu
 * id, while the toolbar calls keep theirs in the record passed to them.
 */
#include "managers/screens/merged_commands.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QToolBar>

#include "platform/ui/commands.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"

namespace velmora::screens {
namespace {

using ui::MenuItem;

// A main program's module with a base menu, and a control's module with its menu and toolbar.
class MergedCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = ui::ResourceModule::Register(u"MergeTestMain");
        main_->SetMenu(kBaseMenuId, {{MenuItem::Popup(u"&File", {MenuItem::Command(u"Exit", 4310)}),
                                      MenuItem::Popup(u"Tools", {MenuItem::Command(u"Re-Connect!", 4315)}),
                                      MenuItem::Command(u"View", 4320)}});
        bare_ = ui::ResourceModule::Register(u"MergeTestBare");
        control_ = ui::ResourceModule::Register(u"MergeTestControl");
        // Ids 100 to 102 sit under a name that the base also has, 103 under one that fails to
        // match, and 104 one level deeper, so a single merge reaches all three cases.
        control_->SetMenu(202, {{MenuItem::Popup(u"File", {MenuItem::Command(u"A", 100), MenuItem::Command(u"B", 101),
                                                            MenuItem::Command(u"C", 102)}),
                                 MenuItem::Popup(u"&Tools", {MenuItem::Command(u"Tool", 103)}),
                                 MenuItem::Popup(u"View", {MenuItem::Separator(),
                                                           MenuItem::Popup(u"Zoom", {MenuItem::Command(u"In", 104)})})}});
        control_->SetToolbar(205, {16, 16, {100, 0, 101}});
        // Holds two 16 by 16 images for the two real buttons; the 0 between 100 and 101 in the
        // toolbar is a gap and uses no image.
        QImage strip(32, 16, QImage::Format_RGB32);
        strip.fill(Qt::green);
        control_->SetBitmap(205, strip);
        // The text before the line break becomes the status tip and the text after it the tooltip,
        // so 100 gives "Open the first file" and "Open A".
        control_->SetStrings({{100, u"Open the first file\nOpen A"}, {101, u"No tooltip here"}});
        info_.m_hwndToolbar = ui::WindowHandle(&toolbar_);
    }
    // Modules are registered through a static call under fixed names, and SetUp runs again for the
    // next test, so they are taken out here rather than left to the shared pointers.
    void TearDown() override {
        for (const auto& module : {main_, bare_, control_}) ui::ResourceModule::Unregister(module->Handle());
    }

    static QStringList Texts(const QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
        return texts;
    }

    std::shared_ptr<ui::ResourceModule> main_, bare_, control_;
    QToolBar toolbar_;
    S_TOOLBARINFO info_{};
    CMergedCommands commands_;
};

TEST_F(MergedCommandsTest, WithoutABaseMenuNothingIsMergedAndNoIdIsGiven) {
    commands_.ResetMenu(bare_->Handle());
    commands_.MergeMenu(control_->Handle(), 202, 0);
    EXPECT_EQ(commands_.BaseMenu(), nullptr);
    EXPECT_EQ(commands_.NextMenuId(), ui::kFirstMergedMenuId);
    EXPECT_EQ(commands_.FindMenuCommand(33000).control, -1);
}

// The ids are handed out in this order: 100, 101 and 102 get 33000 to 33002, 103 gets none, the
// separator takes 33003 and 104 gets 33004.
TEST_F(MergedCommandsTest, FirstMenuGoesOnTopInReverseAndTheOthersAreAppended) {
    commands_.ResetMenu(main_->Handle());
    commands_.MergeMenu(control_->Handle(), 202, 3);
    QMenu* base = commands_.BaseMenu();
    ASSERT_NE(base, nullptr);

    // "File" matches the base's "&File": A, B, C go above "Exit" as C, B, A; A got the first id.
    QMenu* file = ui::SubMenuAt(base, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Texts(file), (QStringList{"C", "B", "A", "Exit"}));
    EXPECT_EQ(ui::CommandId(file->actions()[2]), 33000u);
    EXPECT_EQ(ui::CommandId(file->actions()[0]), 33002u);
    EXPECT_EQ(file->actions()[2]->statusTip(), "Open the first file");

    // "&Tools" of the control does not match "Tools": only the base names lose their ampersand.
    EXPECT_EQ(Texts(ui::SubMenuAt(base, 1)), (QStringList{"Re-Connect!"}));

    // "View" had no submenu: it gets one; the separator takes an id, the popup is copied whole.
    QMenu* view = ui::SubMenuAt(base, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(base->actions()[2]->text(), "View");
    ASSERT_EQ(view->actions().size(), 2);
    EXPECT_TRUE(view->actions()[0]->isSeparator());
    EXPECT_EQ(ui::CommandId(view->actions()[0]), 33003u);
    QMenu* zoom = view->actions()[1]->menu();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(ui::CommandId(zoom->actions()[0]), 33004u);

    struct Expect {
        uint32_t newId, ownId;
    };
    // 33003 is left out because it went to the separator, which has no own command id to look up.
    for (const Expect e : {Expect{33000, 100}, Expect{33001, 101}, Expect{33002, 102}, Expect{33004, 104}}) {
        EXPECT_EQ(commands_.FindMenuCommand(e.newId).ownId, e.ownId);
        EXPECT_EQ(commands_.FindMenuCommand(e.newId).control, 3);
        EXPECT_EQ(commands_.MenuIdOf(3, e.ownId), e.newId);
    }
    // Zero means that there is no merged id: nothing was merged under index 2, and 103 was in the
    // popup that found no match.
    EXPECT_EQ(commands_.MenuIdOf(2, 100), 0u);
    EXPECT_EQ(commands_.MenuIdOf(3, 103), 0u);

    // A reset starts again from 33000 with a fresh base menu.
    commands_.ResetMenu(main_->Handle());
    EXPECT_EQ(commands_.NextMenuId(), 33000u);
    EXPECT_EQ(commands_.FindMenuCommand(33000).control, -1);
    EXPECT_EQ(Texts(ui::SubMenuAt(commands_.BaseMenu(), 0)), (QStringList{"Exit"}));
}

// The same module is added under two indexes, so equal own ids must stay apart: 100 becomes 43000
// for index 0 and 43002 for index 1. Unlike a menu separator, a toolbar gap takes no id.
TEST_F(MergedCommandsTest, ToolbarButtonsGetIdsImagesAndTooltips) {
    commands_.ResetToolbar(&info_);
    EXPECT_EQ(info_.m_dwNextCommandId, ui::kFirstMergedToolbarId);
    commands_.AddToolbar(205, control_->Handle(), 0, &info_);
    commands_.AddToolbar(205, control_->Handle(), 1, &info_);

    // Per control: a 4-pixel gap, button, 8-pixel gap, button.
    const QList<QAction*> actions = toolbar_.actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(ui::CommandId(actions[1]), 43000u);
    EXPECT_EQ(ui::CommandId(actions[3]), 43001u);
    EXPECT_EQ(ui::CommandId(actions[7]), 43003u);
    EXPECT_EQ(toolbar_.widgetForAction(actions[0])->width(), 4);
    EXPECT_EQ(toolbar_.widgetForAction(actions[2])->width(), 8);
    EXPECT_EQ(actions[1]->toolTip(), "Open A");
    EXPECT_FALSE(actions[1]->icon().isNull());
    EXPECT_EQ(info_.m_dwBitmaps, 4u);
    EXPECT_EQ(info_.m_dwNextCommandId, 43004u);

    EXPECT_EQ(commands_.FindToolbarCommand(43001).ownId, 101u);
    EXPECT_EQ(commands_.FindToolbarCommand(43001).control, 0);
    EXPECT_EQ(commands_.FindToolbarCommand(43003).control, 1);
    EXPECT_EQ(commands_.ToolbarIdOf(1, 100), 43002u);
    EXPECT_EQ(commands_.FindToolbarCommand(43004).control, -1);

    commands_.SetButtonState(&info_, 43001, 0);
    EXPECT_FALSE(actions[3]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());

    // A reset removes every button and numbers from 43000 again.
    commands_.ResetToolbar(&info_);
    EXPECT_TRUE(toolbar_.actions().isEmpty());
    EXPECT_EQ(info_.m_dwNextCommandId, 43000u);
    EXPECT_EQ(info_.m_dwBitmaps, 0u);
    EXPECT_EQ(commands_.FindToolbarCommand(43000).control, -1);
}

// The record holds no window handle: the reset still sets the first id, and adding buttons then
// uses none up.
TEST_F(MergedCommandsTest, WithoutAToolbarWindowNoButtonIsAdded) {
    S_TOOLBARINFO none{};
    commands_.ResetToolbar(&none);
    commands_.AddToolbar(205, control_->Handle(), 0, &none);
    EXPECT_EQ(none.m_dwNextCommandId, 43000u);
    EXPECT_EQ(commands_.FindToolbarCommand(43000).control, -1);
}

}  // namespace
}  // namespace velmora::screens
