// The page vocabulary's names stand for the numbers the other side of each command reads: the
// port behaviour's operations, the watchdog's statuses and the controls' tab tables.
#include "pages/toolkit/foundation/page_vocabulary.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pages/toolkit/tab_control/tab_status.h"

namespace velmora::pages {
namespace {

TEST(PageVocabulary, NamesTheNumbersTheOtherSideReads) {
    // The port behaviour's operations are the numbers the controls have always sent.
    const std::pair<PortCode, ULONG> ports[] = {
        {PortCode::kOpen, 1},          {PortCode::kResume, 2},           {PortCode::kPause, 3},
        {PortCode::kBreakAndClose, 4}, {PortCode::kSetConfiguration, 5}, {PortCode::kEmptyReceive, 6},
        {PortCode::kEmptyTransmit, 7},
    };
    for (const auto& [code, operation] : ports) EXPECT_EQ(uint32_t(code), operation);

    // The watchdog's statuses and the pages' run requests ("SetStatus") travel as the numbers the
    // controls have always sent.
    const std::pair<WatchdogStatus, uint32_t> statuses[] = {
        {WatchdogStatus::kStartEdge, 1},         {WatchdogStatus::kEndEdge, 3},
        {WatchdogStatus::kCommError, 4},         {WatchdogStatus::kEnsemblesMissing, 5},
        {WatchdogStatus::kAlarm, 7},             {WatchdogStatus::kWarning, 8},
        {WatchdogStatus::kNormal, 9},            {WatchdogStatus::kAlarmDark, 10},
        {WatchdogStatus::kWarningDark, 11},      {WatchdogStatus::kShortGap, 12},
        {WatchdogStatus::kMoving, 13},           {WatchdogStatus::kEdgeIncomplete, 14},
        {WatchdogStatus::kStartEdgeDone, 15},    {WatchdogStatus::kEndEdgeDone, 16},
        {WatchdogStatus::kBadEdgeEnsemble, 17},  {WatchdogStatus::kStartEdgeFailed, 18},
        {WatchdogStatus::kEndEdgeFailed, 19},    {WatchdogStatus::kFlash, 20},
        {WatchdogStatus::kSelfTestEnd, 21},      {WatchdogStatus::kEdgeProgress, 22},
        {WatchdogStatus::kAborted, 26},
    };
    for (const auto& [status, sent] : statuses) EXPECT_EQ(uint32_t(status), sent);
    EXPECT_EQ(uint32_t(RunStatus::kBeginEdge), 23u);
    EXPECT_EQ(uint32_t(RunStatus::kWatching), 24u);
    EXPECT_EQ(uint32_t(RunStatus::kStopped), 25u);

    // Every tab code a page sends is in its control's table, and every code in a table is named.
    std::vector<uint32_t> transect, station;
    for (const STabStatus& s : TransectTabStatus()) transect.push_back(s.code);
    for (const STabStatus& s : StationTabStatus()) station.push_back(s.code);
    const auto named = [](TabStatus s) { return uint32_t(s); };
    EXPECT_EQ(transect, (std::vector<uint32_t>{named(TabStatus::kTesting), named(TabStatus::kRunStarting),
                                               named(TabStatus::kTransectRunning), named(TabStatus::kPlayback),
                                               named(TabStatus::kCompass)}));
    EXPECT_EQ(station, (std::vector<uint32_t>{named(TabStatus::kTesting), named(TabStatus::kRunStarting),
                                              named(TabStatus::kPlayback), named(TabStatus::kCompass)}));
}

}  // namespace
}  // namespace velmora::pages
