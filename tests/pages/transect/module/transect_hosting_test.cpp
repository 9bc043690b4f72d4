// The program's own parts (main window, application holder) on the real managers, with the
// shipped setup file and user configuration: choosing "Velmora" hosts TransectPages by its ProgID,
// choosing "Section-by-Section" hosts StationPages, and each control shows its seven tabs.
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
#include "link/include/generic_port.h"
#include "pages/toolkit/compass_page/compass_page.h"
#include "pages/toolkit/playback/playback_page.h"
#include "pages/toolkit/tab_control/page_table.h"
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

// The instrument port the control hands its pages at start: the driver of the device manager's
// port behaviour the configuration names (null when there is none).
com::ComPtr<IPort> ControlPort(IAppManager* manager) {
    com::ComPtr<IPort> port;
    IUnknown* unknown = nullptr;
    if (!manager) return port;
    manager->GetManager(eDeviceManager, &unknown);
    com::ComPtr<IManagerBehavior> behaviors;
    if (!unknown || FAILED(unknown->QueryInterface(IManagerBehavior::kIID, behaviors.PutVoid())) || !behaviors)
        return port;
    std::u16string task, name(u"Serial Port COM 1"), type;
    int count = 0;
    SBehavior* list = nullptr;
    behaviors->GetBehaviors(task.data(), name.data(), type.data(), &count, &list);
    // The port stands in the receiving task and in the task that sends the instrument's commands.
    bool one = count > 0 && list && list[0].m_pIBeh;
    for (int i = 1; one && i < count; ++i) one = list[i].m_pIBeh == list[0].m_pIBeh;
    com::ComPtr<IGenericPort> generic;
    if (one) list[0].m_pIBeh->QueryInterface(IGenericPort::kIID, generic.PutVoid());
    CoTaskMemFree(list);
    IUnknown* driver = nullptr;
    if (generic) generic->GetInterface(&driver);
    if (driver) driver->QueryInterface(IPort::kIID, port.PutVoid());
    return port;
}

struct Hosting : ::testing::Test {
    test::TestRoot root;
    void SetUp() override {
        std::filesystem::create_directories(root.path() / "Windows");
        for (const auto& entry : std::filesystem::directory_iterator(test::SourceDir() / "config"))
            std::filesystem::copy_file(entry.path(), root.path() / "Windows" / entry.path().filename());
    }
};

// Each application's choice, the captions its control shows, and its screenshot's name.
struct Application {
    int choice;
    QStringList captions;
    const char* shot;
};

struct ChosenApplication : Hosting, ::testing::WithParamInterface<Application> {};

TEST_P(ChosenApplication, HostsItsControlWithSevenTabs) {
    app::CAppHolder holder;
    auto window = std::make_unique<app::MainWindow>(holder);
    window->resize(480, 640);
    window->show();
    ASSERT_EQ(window->StartApplication(GetParam().choice), S_OK);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    QWidget* view = FindByClass(window.get(), "velmora::pages::CTabView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->property("tabCaptions").toStringList(), GetParam().captions);
    EXPECT_EQ(view->property("currentTab").toInt(), 0);
    EXPECT_GT(view->width(), 400);  // the control fills the main window's area

    const QImage shot = window->grab().toImage();
    if (const char* path = std::getenv("VELMORA_SCREENSHOT_DIR")) shot.save(QString(path) + "/" + GetParam().shot);

    if (GetParam().choice == app::kChooseMovingBoat) {
        // The pages built so far stand in their tabs; the Setup page took the metric units at start.
        const auto* setup = dynamic_cast<ISetupPageRole*>(FindByClass(view, "velmora::pages::CSetupPage"));
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->SIUnits(), 1u);
        EXPECT_NE(FindByClass(view, "velmora::pages::CHistoryPage"), nullptr);
    } else {
        // The section-by-section Setup page (with the site wizard), Test and Expert pages.
        EXPECT_NE(FindByClass(view, "velmora::pages::station::CStationSetupPage"), nullptr);
        EXPECT_NE(FindByClass(view, "CTestPage"), nullptr);
        EXPECT_NE(FindByClass(view, "CExpertPage"), nullptr);
    }

    // The Playback and Compass pages stand in their tabs of both controls, in the control's edition,
    // with the roles the control calls; the Compass page holds the port the control handed it. (The
    // test links the pages' libraries to look into them; the pages it finds are the module's.)
    auto* playback = dynamic_cast<CPlaybackPage*>(FindByClass(view, "CPlaybackPage"));
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->Model().m_bStationMode, GetParam().choice == app::kChooseSection);
    EXPECT_NE(dynamic_cast<IPlaybackPageRole*>(playback), nullptr);
    auto* compass = dynamic_cast<CCompassPage*>(FindByClass(view, "CCompassPage"));
    ASSERT_NE(compass, nullptr);
    EXPECT_NE(dynamic_cast<IPortPageRole*>(compass), nullptr);
    const com::ComPtr<IPort> port = ControlPort(holder.AppManager());
    EXPECT_TRUE(port);
    EXPECT_TRUE(compass->Run().Port().HasPort());

    holder.SaveAndClose();
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Hosting, ChosenApplication,
    ::testing::Values(
        Application{app::kChooseMovingBoat,
                    {"Setup", "Test", "DataCollection", "History", "Expert", "Playback", "Compass"},
                    "transect-control.png"},
        Application{app::kChooseSection,
                    {"Setup", "Test", "Measurement", "History", "Expert", "Playback", "Compass"},
                    "station-control.png"}),
    [](const ::testing::TestParamInfo<Application>& info) {
        return info.param.choice == app::kChooseSection ? "SectionBySection" : "MovingBoat";
    });

}  // namespace
}  // namespace velmora::pages
