// The pages call the discharge behaviours directly on the user-interface thread while the
// runtime manager's task thread processes ensembles: the calls must not overlap inside.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "flow_fixture.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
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

// The runtime manager's thread drains the ensemble list while the device manager's thread adds to
// it (a few ahead, as the hand-off between them paces it; the list never full): every ensemble is
// taken once, and none is told or counted as missed because the list grew between two looks at it.
TEST(DischargeBehaviourThreads, AListThatGrowsWhileItIsDrainedLosesNothingAndTellsNothing) {
    TestRoot root;
    FakeErrorManager errors;
    auto app = com::MakeObject<FakeAppManager>();
    constexpr uint32_t kEnsembles = 1500;
    constexpr uint32_t kAhead = 16;
    auto b = MakeBehaviour(u"FlowCalc.Discharge2.1", app.Get(), u"Discharge Component", u"GrowIn", {u"GrowOut"},
                           u"List", 2000);
    ASSERT_TRUE(b);
    Invoke(b.Get(), u"Initialize Control", app->document.Get());
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (uint32_t n = 1; n <= kEnsembles; ++n) {
            // Paced by what the discharge has taken.
            while (n - app->store.GetLastMsgIdentifier(u"GrowOut") > kAhead) std::this_thread::yield();
            Post(app->store, u"GrowIn", BuildEnsemble(RiverEnsemble(n)));
        }
        done = true;
    });
    while (!done) Invoke(b.Get(), u"ProcessEnsemble");
    device.join();
    Invoke(b.Get(), u"ProcessEnsemble");

    const auto results = Messages(app->store, u"GrowOut");
    ASSERT_EQ(results.size(), kEnsembles);
    for (uint32_t i = 0; i < kEnsembles; ++i) {
        const S_DISCHARGE_RESULT r = ResultOf(results[i]);
        EXPECT_EQ(r.m_ulEnsembleNumber, i + 1);
        EXPECT_EQ(r.m_usMissedEnsembles, 0u) << i;
    }
    for (const auto& e : errors.Reports()) EXPECT_EQ(e.message.find(u"went before"), std::u16string::npos) << text::ToUtf8(e.message);
}

}  // namespace
