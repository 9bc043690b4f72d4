// The program's own parts (main window, application holder) on the real managers, with the
// shipped setup file and user configuration: choosing "Velmora" hosts TransectPages by its ProgID,
// and the control shows its seven tabs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "app/app_holder.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "platform/com/comptr.h"
#include "platform/ui/application.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

// The widget of a class (by its meta-object's name) below `root`.
QWidget* FindByClass(QWidget* root, const char* className) {
    for (QWidget* child : root->findChildren<QWidget*>())
        if (std::string_view(child->metaObject()->className()) == className) return child;
    return nullptr;
}

struct Hosting : ::testing::Test {
    test::TestRoot root;
    void SetUp() override {
        std::filesystem::create_directories(root.path() / "Windows");
        for (const auto& entry : std::filesystem::directory_iterator(test::SourceDir() / "config"))
            std::filesystem::copy_file(entry.path(), root.path() / "Windows" / entry.path().filename());
    }
};

TEST_F(Hosting, TheMovingBoatApplicationHostsTheControlWithItsSevenTabs) {
    app::CAppHolder holder;
    auto window = std::make_unique<app::MainWindow>(holder);
    window->resize(480, 640);
    window->show();
    ASSERT_EQ(window->StartApplication(app::kChooseMovingBoat), S_OK);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    QWidget* view = FindByClass(window.get(), "velmora::pages::CTabView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->property("tabCaptions").toStringList(),
              (QStringList{"Setup", "Test", "DataCollection", "History", "Expert", "Playback", "Compass"}));
    EXPECT_EQ(view->property("currentTab").toInt(), 0);
    EXPECT_GT(view->width(), 400);  // the control fills the main window's area

    const QImage shot = window->grab().toImage();
    if (const char* path = std::getenv("VELMORA_SCREENSHOT_DIR")) shot.save(QString(path) + "/transect-control.png");

    // The control is the manager's behaviour "Velmora" (the step's name) of the right class.
    holder.SaveAndClose();
    window.reset();
}

}  // namespace
}  // namespace velmora::pages
