#include "platform/ui/resources.h"

#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

using namespace velmora::ui;

namespace {

// A fresh module per test, removed afterwards.
class ResourceModuleTest : public ::testing::Test {
protected:
    void SetUp() override { module_ = ResourceModule::Register(u"TestPages"); }
    void TearDown() override { ResourceModule::Unregister(module_->Handle()); }
    std::shared_ptr<ResourceModule> module_;
};

}  // namespace

TEST_F(ResourceModuleTest, ModulesAreFoundByHandleAndNameUntilUnregistered) {
    EXPECT_NE(module_->Handle(), 0u);
    EXPECT_EQ(ResourceModule::Register(u"TestPages"), module_);  // one module per deliverable
    EXPECT_EQ(ResourceModule::Find(module_->Handle()), module_);
    EXPECT_EQ(ResourceModule::FindByName(u"TestPages"), module_);
    EXPECT_EQ(ResourceModule::Find(0), nullptr);

    auto other = ResourceModule::Register(u"OtherPages");
    EXPECT_NE(other->Handle(), module_->Handle());
    other->SetString(6148, u"Setup");
    EXPECT_EQ(module_->String(6148), std::nullopt);  // tables are per module
    const auto handle = other->Handle();
    ResourceModule::Unregister(handle);
    EXPECT_EQ(ResourceModule::Find(handle), nullptr);
    EXPECT_EQ(ResourceModule::FindByName(u"OtherPages"), nullptr);
}

TEST_F(ResourceModuleTest, StringsLoadWholeOrCutToTheBuffer) {
    module_->SetStrings({{6148, u"Setup"}, {6517, u"Error"}, {40001, u"Start pinging\nStart"}});
    EXPECT_EQ(module_->String(6148), u"Setup");
    EXPECT_EQ(module_->StringOr(1, u"Unknown Error"), u"Unknown Error");

    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(module_->LoadString(6517, buffer), 3u);
    EXPECT_EQ(std::u16string(buffer), u"Err");
    EXPECT_EQ(module_->LoadString(1, buffer), 0u);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(module_->LoadString(6517, std::span<char16_t>()), 0u);
}

TEST_F(ResourceModuleTest, MenusToolbarsBitmapsAndIcons) {
    module_->SetMenu(202, MenuResource{{MenuItem::Popup(u"&File", {MenuItem::Command(u"&Open", 100)})}});
    module_->SetToolbar(205, ToolbarResource{16, 15, {100, 0, 101}});
    QImage strip(32, 15, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    module_->SetBitmap(205, strip);
    module_->SetIcon(6201, strip.copy(0, 0, 16, 15));

    const auto menu = module_->Menu(202);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 1u);
    EXPECT_TRUE(menu->items[0].IsPopup());
    EXPECT_EQ(menu->items[0].items[0].id, 100u);
    EXPECT_FALSE(module_->Menu(128));

    const auto toolbar = module_->Toolbar(205);
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->bitmapHeight, 15);
    EXPECT_EQ(toolbar->ids, (std::vector<uint16_t>{100, 0, 101}));

    QImage bitmap = module_->Bitmap(205);
    bitmap.fill(Qt::red);  // a caller's copy never changes the resource
    EXPECT_EQ(module_->Bitmap(205).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(module_->Bitmap(999).isNull());
    EXPECT_FALSE(module_->Icon(6201).isNull());
    EXPECT_TRUE(module_->Icon(6202).isNull());
}

TEST(CommandStrings, StatusTextBeforeTheFirstLineFeedTooltipAfterIt) {
    struct Case {
        std::u16string text, status, tooltip;
    } cases[] = {
        {u"Start pinging\nStart", u"Start pinging", u"Start"},
        {u"No tooltip", u"No tooltip", u""},
        {u"a\nb\nc", u"a", u"b\nc"},
        {u"\nOnly tooltip", u"", u"Only tooltip"},
    };
    for (const Case& c : cases) {
        const CommandTexts texts = SplitCommandString(c.text);
        EXPECT_EQ(texts.status, c.status);
        EXPECT_EQ(texts.tooltip, c.tooltip);
    }
}
