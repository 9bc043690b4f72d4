// The owner reports the end of a replay from its own thread (the section-by-section control's
// timer, the playback port's end of file): the page takes it on the GUI thread, reads the stored
// results once and shows the first one.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/message_box.h"
#include "tests/pages/toolkit/playback/playback_page_fixture.h"
#include "tests/platform/ui/ui_test_env.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

TEST(PlaybackPageThreads, TheEndOfAReplayReportedFromAWorkerIsReadOnceOnTheGuiThread) {
    ui::ScriptedMessageBoxes boxes{ui::IDOK, ui::IDOK};
    PageRig rig(false);
    std::vector<ResultSpec> specs(12);
    for (uint32_t i = 0; i < specs.size(); ++i) {
        specs[i].ensemble = 40 + i;
        specs[i].distance = 2.0 * (i + 1);
    }
    rig.Results(specs);
    rig.page.Model().m_bReplayPending = true;
    // Twice, as an owner that hears the end of the file twice would say it.
    std::thread worker([&] {
        rig.Command(u"InitPlaybackControls");
        rig.Command(u"InitPlaybackControls");
    });
    ASSERT_TRUE(ui::test::JoinPumping(worker));
    rig.Settle();
    EXPECT_EQ(rig.owner.Calls(u"UpdateHistory").size(), 1u);
    EXPECT_EQ(rig.page.Model().m_ensembleText.text, u"Ensemble Nmb.40 (40-51)");
    EXPECT_EQ(boxes.Seen().size(), 1u);
}
