// The pages call the discharge behaviours directly on the user-interface thread while the
// runtime manager's task thread processes ensembles: the calls must not overlap inside.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "flow_fixture.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

void RunAlongside(IBehavior* b, FakeAppManager* app, const std::u16string& in, const std::function<void(int)>& page) {
    std::atomic<bool> done{false};
    std::thread task([&] {
        for (uint32_t n = 1; n <= 120; ++n) {
            Post(app->store, in, BuildEnsemble(RiverEnsemble(n)));
            Invoke(b, u"ProcessEnsemble");
        }
        done = true;
    });
    for (int i = 0; !done; ++i) page(i);
    task.join();
}

TEST(DischargeBehaviourThreads, MovingBoatTakesThePagesCallsBetweenEnsembles) {
    TestRoot root;
    auto app = com::MakeObject<FakeAppManager>();
    auto b = MakeBehaviour(u"FlowCalc.Discharge2.1", app.Get(), u"Discharge Component", u"ThreadsIn", {u"ThreadsQ"},
                           u"Queue");
    ASSERT_TRUE(b);
    RunAlongside(b.Get(), app.Get(), u"ThreadsIn", [&](int i) {
        double distance = 1.0 + i % 7;
        Invoke(b.Get(), u"SetEndDistance", &distance);
        BYTE on = 1;
        Invoke(b.Get(), u"Change Compass", i % 2 ? &on : nullptr);
        LONG size = 0;
        BYTE* data = nullptr;
        if (SUCCEEDED(b->GetConfiguration(&size, &data, nullptr))) CoTaskMemFree(data);
    });
    Invoke(b.Get(), u"ProcessEnsemble");
    EXPECT_EQ(app->store.GetSize(u"ThreadsQ"), 120u);
    EXPECT_EQ(ResultOf(Messages(app->store, u"ThreadsQ").back()).m_ulEnsembleNumber, 120u);
}

TEST(DischargeBehaviourThreads, SectionBySectionTakesThePagesCallsBetweenEnsembles) {
    TestRoot root;
    auto app = com::MakeObject<FakeAppManager>();
    auto b = MakeBehaviour(u"FlowCalc.SectionDischarge.1", app.Get(), u"SectionDischarge Component", u"StnIn",
                           {u"StnQ", u"StnRaw"}, u"Queue");
    ASSERT_TRUE(b);
    LoadSettings(app.Get(), u"<Configuration><Discharge><Section_Distance>4</Section_Distance></Discharge></Configuration>");
    RunAlongside(b.Get(), app.Get(), u"StnIn", [&](int i) {
        if (i % 50 == 0) Invoke(b.Get(), u"Initialize Control", app->document.Get());
        double width = 2.0, q = 0.0;
        Invoke(b.Get(), u"ReCalcDischgWithNewWidth", &width, nullptr, &q, nullptr);
    });
    Invoke(b.Get(), u"ProcessEnsemble");
    EXPECT_EQ(app->store.GetSize(u"StnQ"), 120u);
    EXPECT_EQ(ResultOf(Messages(app->store, u"StnQ").back()).m_ulEnsembleNumber, 120u);
}

}  // namespace
