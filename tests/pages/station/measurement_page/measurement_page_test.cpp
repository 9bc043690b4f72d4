// The Measurement page offscreen: a station started with a tap, its results and data statuses
// arriving from the control's threads, and what the page shows on the way.
#include "pages/station/measurement_page/measurement_page.h"

#include "pages/station/measurement/station_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QProgressBar>

#include <thread>
#include <vector>

#include "framework/store/message.h"
#include "platform/text/text.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "tests/pages/station/run/run_fixture.h"
#include "tests/platform/ui/ui_test_env.h"

using namespace velmora;
using namespace velmora::pages::station;
using namespace velmora::pages::station::runtest;

namespace {

std::u16string Label(QWidget& page, int id) { return ui::FindControl<CLabelCtrl>(&page, id)->m_item.m_strText; }

void SaveScreenshot(QWidget& page, const char* name) {
    // Without the environment variable nothing is written. The result of save is not looked at, so
    // a folder that does not exist gives no picture and no test failure.
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
        page.grab().toImage().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The order of the members matters: they are destroyed from the last to the first, so the page
// goes while the host it was created on, the owner it sends commands to and the device root are
// still there.
struct PageFixture {
    PageFixture() : owner(kOpenMeasurement) {
        std::filesystem::create_directories(root.path() / "My Documents" / "Project Files");
        page.SetOwner(&owner);
        // Plenty reports 1 << 30 free bytes for any path, so the outcome does not depend on the
        // disk the test runs on.
        page.Run().SetFreeSpaceQuery(Plenty);
        page.Run().State().m_wizard.LowNoise = 0;
        EXPECT_TRUE(page.Create(&host));
        host.resize(480, 640);
        page.resize(480, 640);
        host.show();
    }
    // The control's task thread hands results and the watchdog's thread data statuses to the page.
    void DataFromTheControl(int pings) {
        // Read on the test's thread before the other thread starts. A station has to be running
        // already, so that the state names its raw data file.
        const auto raw = fs::MapDevicePath(page.Run().State().m_rawDataFilePath).path;
        std::thread control([&] {
            for (int i = 0; i < pings; ++i) {
                // Appending lets the file grow by 64 bytes a ping, over several calls too. The
                // temporary stream closes at the end of the statement, so the bytes are in the
                // file before their result is sent.
                std::ofstream(raw, std::ios::binary | std::ios::app) << std::string(64, 'e');
                std::vector<BYTE> bytes(28 * 8);
                S_DISCHARGE_RESULT r = RunFixture::Result(true);
                std::memcpy(bytes.data(), &r, sizeof r);
                CMessage message;
                message.SetData(bytes.data(), static_cast<ULONG>(bytes.size()));
                velmora::pages::detail::PageCommandByName::Execute(page, u"UpdatePage", 0, PageData(&message), 0, 0,
                                                                   &owner);
                velmora::pages::detail::PageCommandByName::Execute(page, u"SetStatus", 22, 0, 0, 0, &owner);
            }
        });
        // Events are pumped while the thread is joined, because the page's changes are posted to
        // this thread. A failed assertion leaves only this function, not the calling test.
        ASSERT_TRUE(ui::test::JoinPumping(control));
    }

    test::TestRoot root{false};
    RunOwner owner;
    QWidget host;
    CMeasurementPage page;
};

}  // namespace

TEST(MeasurementPage, AStationStartedWithATapAndEndedByTheControlsData) {
    PageFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(Label(f.page, IDC_MEAS_STATUS1), u"Tap 'Start' to begin");
    auto* next = ui::FindControl<CIconButton>(&f.page, IDC_MEAS_NEXT);
    auto* stop = ui::FindControl<CIconButton>(&f.page, IDC_MEAS_STOP);
    EXPECT_EQ(next->text(), QStringLiteral("Start"));
    EXPECT_FALSE(stop->isEnabled());

    // A graph shown before the station: the station switches to Digits and locks the menu.
    f.page.OnDisplayCommand(kCmdVelocityGraph);
    EXPECT_EQ(f.page.DisplayMode(), kDisplayVelocity);
    // The script is filled before the click: the edge dialog takes the first place, distance 0,
    // and the station dialog the second, distance 2 with 4 typed as the next one. A dialog that
    // finds the script empty is reported as a failure.
    op.places.push_back({"0"});
    op.places.push_back({"2", "4"});
    next->click();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return f.page.Run().StationRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.page.DisplayMode(), kDisplayDigits);
    // Reads the button's menu afresh at each call, since its entries differ during and after a
    // station.
    const auto menuTexts = [&] {
        std::vector<std::pair<QString, bool>> texts;
        for (QAction* action : f.page.DisplayButton()->m_hMenu->actions())
            if (!action->isSeparator()) texts.emplace_back(action->text(), action->isEnabled());
        return texts;
    };
    EXPECT_EQ(menuTexts(), (std::vector<std::pair<QString, bool>>{{QStringLiteral("Digits"), false}}));
    // The wait's own result is not used: the comparison below reports a timeout together with the
    // text found. The name comes from the configuration, prefix Site_ and transect number 7 padded
    // to 007.
    ui::PumpEventsUntil([&] { return Label(f.page, IDC_MEAS_DATA_FILE).ends_with(u"Site_007r.000"); });
    EXPECT_EQ(Label(f.page, IDC_MEAS_DATA_FILE), u"Data File: \\My Documents\\Project Files\\Site_007r.000");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(stop->isEnabled());

    f.DataFromTheControl(3);
    ui::PumpEventsUntil([&] {
        return Label(f.page, IDC_MEAS_STATUS1) == u"Collecting Data..." &&
               Label(f.page, IDC_MEAS_STATUS2) == u"Please Hold Position";
    });
    EXPECT_EQ(Label(f.page, IDC_MEAS_STATUS2), u"Please Hold Position");
    const auto* progress = ui::FindControl<QProgressBar>(&f.page, IDC_MEAS_PROGRESS);
    ui::PumpEventsUntil([&] { return progress->value() == 3; });  // the bar follows the lines' update
    EXPECT_EQ(progress->value(), 3);
    // The value boxes show the newest result; the seconds carry a blank after them.
    ui::PumpEventsUntil([&] { return Label(f.page, IDC_MEAS_PERIOD).ends_with(u" "); });
    EXPECT_TRUE(Label(f.page, IDC_MEAS_PERIOD).ends_with(u" "));
    EXPECT_EQ(Label(f.page, IDC_MEAS_VELOCITY),
              text::Format(u"%.03lf", double{RunFixture::Result(true).m_dMeanRiverVel}));
    SaveScreenshot(f.page, "measurement_page_collecting");

    // Scripted before the data goes out, because the result dialog can open while
    // DataFromTheControl is still pumping events.
    op.results.push_back(kAcceptData);
    f.DataFromTheControl(2);
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return !f.page.Run().StationRunning() && f.page.Run().Idle(); }));
    // Each line is its own posted change: wait for both.
    ui::PumpEventsUntil([&] {
        return Label(f.page, IDC_MEAS_STATUS1) == u"Section Successful" &&
               Label(f.page, IDC_MEAS_STATUS2) == u"Tap 'Next Stn' to continue";
    });
    EXPECT_EQ(Label(f.page, IDC_MEAS_STATUS1), u"Section Successful");
    EXPECT_EQ(Label(f.page, IDC_MEAS_STATUS2), u"Tap 'Next Stn' to continue");
    EXPECT_EQ(next->text(), QStringLiteral("Next Stn"));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_EQ(op.shownResults.size(), 1u);
    EXPECT_EQ(op.shownResults[0].ValidPings, 5);
    pages::ConfigXml saved(xml::Document::Create());
    ASSERT_TRUE(saved.LoadFile(f.page.Run().State().m_configCopyPath));
    // Read back from the saved copy, not from memory: 3 + 2 pings of 64 bytes each end at byte
    // 320.
    EXPECT_EQ(ReadStationList(saved).at(0).endFilePtr, 5 * 64);
    SaveScreenshot(f.page, "measurement_page_accepted");
    // The station's acquisition is over: the Display button's own menu is back.
    ASSERT_EQ(menuTexts().size(), 2u);  // "Digits" and the "Graph" submenu
    EXPECT_EQ(menuTexts()[0], std::make_pair(QStringLiteral("Digits"), true));
    EXPECT_NE(f.page.DisplayButton()->m_hMenu->actions().back()->menu(), nullptr);
    EXPECT_TRUE(boxes.Seen().empty());
}

// "UpdatePage" takes only a message of the result's size.
TEST(MeasurementPage, AResultMessageOfAnotherSizeIsLeftAlone) {
    PageFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});
    op.places.push_back({"2", "4"});
    f.page.OnNextStation();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return f.page.Run().StationRunning(); }));
    std::vector<BYTE> bytes(29 * 8);  // one per-bin value announced, two present
    S_DISCHARGE_RESULT r = RunFixture::Result(true);
    // The size accepted depends on this count. With 0 the 28 * 8 = 224 bytes of DataFromTheControl
    // are taken, so these 232 are 8 too many.
    r.m_sQCount = 0;
    std::memcpy(bytes.data(), &r, sizeof r);
    CMessage message;
    message.SetData(bytes.data(), static_cast<ULONG>(bytes.size()));
    velmora::pages::detail::PageCommandByName::Execute(f.page, u"UpdatePage", 0, PageData(&message), 0, 0, &f.owner);
    // The command ran on this thread, so the count is compared at once, without pumping events.
    EXPECT_EQ(f.page.Run().ValidPings(), 0);
    // The same 232 bytes now agree with the count, which shows that the size alone caused the
    // refusal above.
    r.m_sQCount = 1;
    std::memcpy(bytes.data(), &r, sizeof r);
    velmora::pages::detail::PageCommandByName::Execute(f.page, u"UpdatePage", 0, PageData(&message), 0, 0, &f.owner);
    EXPECT_EQ(f.page.Run().ValidPings(), 1);
}
