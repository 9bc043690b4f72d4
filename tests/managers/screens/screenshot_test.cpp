// What a person sees of the main window with two hosted controls: grabbed to an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cstdlib>

#include "tests/managers/screens/ui_manager_fixture.h"

namespace velmora::test {
namespace {

TEST_F(ScreensTest, ScreenshotShowsEachControlInItsPlace) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    // Start-up: the second control shows its host window itself.
    std::u16string method = u"Broadcast";
    manager_->Execute(method.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5001);
    Pump();

    const QImage shot = frame_->grab().toImage();
    if (const char* path = std::getenv("VELMORA_SCREENSHOT")) shot.save(path);
    auto at = [&](int x, int y) { return QColor(shot.pixel(x, 20 + y)); };  // client coordinates
    // Top half: the transect control (red); bottom left quarter: the station control (blue);
    // bottom right quarter: nothing hosted, the main window's own white.
    EXPECT_EQ(at(10, 10), QColor(Qt::red));
    EXPECT_EQ(at(230, 125), QColor(Qt::red));
    EXPECT_EQ(at(10, 140), QColor(Qt::blue));
    EXPECT_EQ(at(115, 260), QColor(Qt::blue));
    EXPECT_EQ(at(125, 140), QColor(Qt::white));
    EXPECT_EQ(at(230, 260), QColor(Qt::white));
}

}  // namespace
}  // namespace velmora::test
