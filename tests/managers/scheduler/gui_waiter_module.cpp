#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "managers/core/behavior_base.h"
#include "platform/com/module.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "tests/managers/scheduler/gui_waiter.h"

namespace {

using namespace velmora;

std::atomic<LONG> g_waiting{0}, g_answered{0}, g_inVain{0}, g_initialized{0}, g_onGui{0}, g_during{0};
std::atomic<bool> g_inStep{false};

class CGuiWaiter final : public com::Object<CBehaviorBase, test::IGuiWaiterProbe> {
public:
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override {
        const std::u16string_view method = text::View(pMethod);
        if (method == u"BroadcastToPage") {
            g_inStep = true;
            WaitForGui();
            g_inStep = false;
        } else if (method == u"Initialize Control") {
            ++g_initialized;
            if (ui::IsGuiThread()) ++g_onGui;
            if (g_inStep) ++g_during;
        }
        return S_OK;
    }
    HRESULT GetCounts(LONG* waiting, LONG* answered, LONG* inVain, LONG* initialized, LONG* onGuiThread,
                      LONG* initializedDuringStep) override {
        *waiting = g_waiting;
        *answered = g_answered;
        *inVain = g_inVain;
        *initialized = g_initialized;
        *onGuiThread = g_onGui;
        *initializedDuringStep = g_during;
        return S_OK;
    }

private:
    // What the page does: it needs the GUI thread and waits for it (bounded here).
    static void WaitForGui() {
        struct Done {
            std::mutex mutex;
            std::condition_variable changed;
            bool served = false;
        };
        auto done = std::make_shared<Done>();
        ui::Post([done] {
            std::lock_guard lock(done->mutex);
            done->served = true;
            done->changed.notify_all();
        });
        ++g_waiting;
        std::unique_lock lock(done->mutex);
        const bool served = done->changed.wait_for(lock, std::chrono::milliseconds(test::kGuiWaitLimitMs),
                                                   [&] { return done->served; });
        --g_waiting;
        ++(served ? g_answered : g_inVain);
    }
};

const std::array<com::ClassEntry, 1> kClasses = {{
    {{com::Guid("2F6B9E03-7C1A-4D58-9B34-E0A5C82D6F17"), test::kGuiWaiterProgId, u"ManagerTest.GuiWaiter",
      u"GuiWaiter Class", u"Free"},
     &com::FactoryOf<CGuiWaiter>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"GuiWaiters")
