// The page vocabulary's names stand for the numbers the other side of each command reads: the
// port behaviour's operations, the watchdog's statuses and the controls' tab tables.
#include "pages/toolkit/foundation/page_vocabulary.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "link/ports/generic_port.h"
#include "pages/transect/control/tab_status.h"
#include "pages/transect/watchdog/watchdog.h"

namespace velmora::pages {
namespace {

TEST(PageVocabulary, NamesTheNumbersTheOtherSideReads) {
    const std::pair<PortCode, ULONG> ports[] = {
        {PortCode::kOpen, link::ePortOpen},
        {PortCode::kResume, link::ePortResume},
        {PortCode::kPause, link::ePortPause},
        {PortCode::kBreakAndClose, link::ePortBreakAndClose},
        {PortCode::kSetConfiguration, link::ePortSetConfiguration},
        {PortCode::kEmptyReceive, link::ePortEmptyReceive},
        {PortCode::kEmptyTransmit, link::ePortEmptyTransmit},
    };
    for (const auto& [code, operation] : ports) EXPECT_EQ(uint32_t(code), operation);

    const std::pair<WatchdogStatus, uint32_t> statuses[] = {
        {WatchdogStatus::kStartEdge, kStatusStartEdge},
        {WatchdogStatus::kEndEdge, kStatusEndEdge},
        {WatchdogStatus::kCommError, kStatusCommError},
        {WatchdogStatus::kEnsemblesMissing, kStatusEnsemblesMissing},
        {WatchdogStatus::kAlarm, kStatusAlarm},
        {WatchdogStatus::kWarning, kStatusWarning},
        {WatchdogStatus::kNormal, kStatusNormal},
        {WatchdogStatus::kShortGap, kStatusShortGap},
        {WatchdogStatus::kMoving, kStatusMoving},
        {WatchdogStatus::kEdgeIncomplete, kStatusEdgeIncomplete},
        {WatchdogStatus::kStartEdgeDone, kStatusStartEdgeDone},
        {WatchdogStatus::kEndEdgeDone, kStatusEndEdgeDone},
        {WatchdogStatus::kBadEdgeEnsemble, kStatusBadEdgeEnsemble},
        {WatchdogStatus::kStartEdgeFailed, kStatusStartEdgeFailed},
        {WatchdogStatus::kEndEdgeFailed, kStatusEndEdgeFailed},
        {WatchdogStatus::kFlash, kStatusFlash},
        {WatchdogStatus::kEdgeProgress, kStatusEdgeProgress},
        {WatchdogStatus::kAborted, kStatusAborted},
    };
    for (const auto& [status, sent] : statuses) EXPECT_EQ(uint32_t(status), sent);
    EXPECT_EQ(uint32_t(RunStatus::kBeginEdge), kRunBeginEdge);
    EXPECT_EQ(uint32_t(RunStatus::kWatching), kRunWatching);
    EXPECT_EQ(uint32_t(RunStatus::kStopped), kRunStopped);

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
