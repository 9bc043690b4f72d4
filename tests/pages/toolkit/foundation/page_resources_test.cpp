// The resources the toolkit is handed: ids of the deliverable, images at two densities.
#include "pages/toolkit/foundation/page_resources.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

TEST(PageResources, TheToolkitsIdsBecomeTheDeliverablesIds) {
    auto module = ui::ResourceModule::Register(u"StationPagesTest");
    module->SetStrings({{5517, u"Error"}, {6520, u"Shared"}});
    // The section-by-section build keeps "Error" under 5517 where the toolkit names 6517.
    const PageResources resources(module, {{6517, 5517}});
    EXPECT_EQ(resources.Id(6517), 5517u);
    EXPECT_EQ(resources.String(6517), u"Error");
    EXPECT_EQ(resources.String(6520), u"Shared");  // not listed: the same id
    EXPECT_EQ(resources.String(6999), u"");
    EXPECT_EQ(resources.ModuleHandle(), module->Handle());
    ui::ResourceModule::Unregister(module->Handle());
}

TEST(PageResources, ImagesComeByIdAtTheDensityOfTheScreen) {
    auto module = ui::ResourceModule::Register(u"ImagesTest");
    // Built into the test as Qt resources, as a deliverable builds its images in.
    EXPECT_EQ(LoadImages(*module, QStringLiteral(":/TestPages/images")), 2u);
    const PageResources resources(module);

    const QImage plain = resources.Image(6208);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSize(48, 16));
    EXPECT_EQ(plain.pixelColor(8, 8), QColor(Qt::red));
    const QImage dense = resources.Image(6208, 2.0);
    EXPECT_EQ(dense.size(), QSize(96, 32));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(48, 16));  // drawn at the same size
    EXPECT_EQ(dense.pixelColor(16 * 2 * 2 + 16, 16), QColor(Qt::green));
    // An image without a dense variant serves every screen.
    EXPECT_EQ(resources.Image(6145, 2.0).size(), QSize(8, 8));
    EXPECT_TRUE(resources.Image(6999).isNull());
    const QIcon icon = resources.Icon(6208);
    EXPECT_EQ(icon.availableSizes().size(), 2);

    // The same folder on disk loads the same way; other files are left alone.
    auto disk = ui::ResourceModule::Register(u"ImagesOnDisk");
    const auto folder = test::SourceDir() / "tests" / "pages" / "toolkit" / "foundation" / "images";
    EXPECT_EQ(LoadImages(*disk, QString::fromStdString(folder.string())), 2u);
    ui::ResourceModule::Unregister(disk->Handle());
    ui::ResourceModule::Unregister(module->Handle());
}

}  // namespace
}  // namespace velmora::pages
