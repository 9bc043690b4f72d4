// A page's lamp changed by a command its owner sends on another thread: the worker never waits
// for the GUI thread, even while the GUI thread is held up waiting for a lock the worker holds;
// the lamp changes once the GUI thread serves its events, and paints there.
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/page/tab_page.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

constexpr int kStatusLamp = 6212;

class StatusPage : public CTabPage {
public:
    explicit StatusPage(const PageResources& resources) : m_resources(resources) {
        // "SetStatus": the lamp's row in size 1, lit when data 1 is not 0.
        detail::PageTableByName::OnGui(m_commands, u"SetStatus", [this](const PageCall& call) {
            m_lamp->SetImage(static_cast<int>(call.size1), call.data1 ? kLampLit : kLampDark, 0);
            return S_OK;
        });
        detail::PageTableByName::OnGui(m_commands, u"Ensemble", [this](const PageCall&) {
            m_lamp->Flash(100);
            return S_OK;
        });
    }
    CStatusIndicator* m_lamp = nullptr;

protected:
    bool OnInitDialog() override {
        m_lamp = ui::AddControl<CStatusIndicator>(this, kStatusLamp, QRect(0, 0, 16, 16));
        m_lamp->SetBitmap(m_resources, 6208);
        m_lamp->SetImage(kLampRed, kLampLit, 0);
        return true;
    }

private:
    PageResources m_resources;
};

TEST(LampFromAWorker, ChangesOnceTheGuiThreadRunsWithoutTheWorkerWaitingForIt) {
    ui::ScopedFakeTimers timers;
    auto module = ui::ResourceModule::Register(u"LampPageTest");
    AddControlsResources(*module);
    const PageResources resources(module);
    const QImage strip = resources.Image(6208);
    const auto lampShows = [&](QWidget& lamp, int row, int column) {
        const QImage shot = lamp.grab().toImage();
        return shot.pixel(8, 9) == strip.pixel(column * 16 + 8, row + 9);
    };

    QWidget tabView;
    StatusPage page(resources);
    ASSERT_TRUE(page.Create(&tabView));
    ASSERT_TRUE(lampShows(*page.m_lamp, kLampRed, kLampLit));

    std::mutex engine;  // what the owner's task thread holds while it calls the page
    std::atomic<bool> holding{false}, guiWaiting{false};
    std::atomic<HRESULT> status{E_FAIL}, flash{E_FAIL};
    std::thread task([&] {
        std::lock_guard lock(engine);
        holding = true;
        while (!guiWaiting) std::this_thread::yield();
        status = detail::PageCommandByName::Execute(page, u"SetStatus", kLampGreen, 1, 0, 0, nullptr);
        flash = detail::PageCommandByName::Execute(page, u"Ensemble", 0, 0, 0, 0, nullptr);
    });
    while (!holding) std::this_thread::yield();
    guiWaiting = true;
    { std::lock_guard lock(engine); }  // busy: waits for the task without serving anything
    EXPECT_EQ(status.load(), S_OK);
    EXPECT_EQ(flash.load(), S_OK);
    EXPECT_EQ(page.m_lamp->m_nRow, kLampRed);  // posted, not yet run
    ui::test::JoinPumping(task);
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return page.m_lamp->m_nTimer != 0; }));

    // Green, lit by the flash; dark once the flash ends.
    EXPECT_TRUE(lampShows(*page.m_lamp, kLampGreen, kLampLit));
    timers.Advance(std::chrono::milliseconds(105));
    EXPECT_TRUE(lampShows(*page.m_lamp, kLampGreen, kLampDark));
    ui::ResourceModule::Unregister(module->Handle());
}

}  // namespace
}  // namespace velmora::pages
