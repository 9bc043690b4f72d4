// The codes the pages and their controls exchange, named once: what a page asks of the control's
// watchdog ("SetStatus" to the control), what the watchdog tells the page on show ("SetStatus" to
// the page), which tabs a page locks ("SetTabStatus") and what it asks of a port
// ("ConfigureSerialPort", "ConfigureFilePort", "ConfigurePlaybackPort"). The numbers are the ones
// the instrument's controls have always used; they never change. Pages send and register these
// commands through the descriptors below (typed_commands.h), never with a bare number.
#pragma once

#include <cstdint>

#include "link/include/generic_port.h"
#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/typed_commands.h"

namespace velmora::pages {

// "SetStatus" from a page to its control: what the control's watchdog does next.
enum class RunStatus : uint32_t {
    kBeginEdge = 23,  // the next step opens an edge and starts watching (a transect's start)
    kWatching = 24,   // watch reception without edges (test pings, a station's vertical)
    kStopped = 25,    // stop watching
};

// "SetStatus" from the control's watchdog to the page on show (and the Test page's own end of a
// self-test). The lamps: alarm red, warning yellow, normal green, each lit or dark.
enum class WatchdogStatus : uint32_t {
    kStartEdge = 1,         // start-edge collection begins
    kEndEdge = 3,           // end-edge collection begins
    kCommError = 4,         // many intervals without a result: communication lost
    kEnsemblesMissing = 5,  // several intervals without a result
    kAlarm = 7,             // alarm lamp lit
    kWarning = 8,           // warning lamp lit
    kNormal = 9,            // normal lamp lit: results come again
    kAlarmDark = 10,        // alarm lamp dark
    kWarningDark = 11,      // warning lamp dark
    kShortGap = 12,         // a short gap: normal lamp dark
    kMoving = 13,           // a result while moving across
    kEdgeIncomplete = 14,   // a result at an edge that is not complete yet
    kStartEdgeDone = 15,    // the start edge is complete; moving across
    kEndEdgeDone = 16,      // the end edge is complete; the run is stopped
    kBadEdgeEnsemble = 17,  // a bad result at an edge
    kStartEdgeFailed = 18,  // the start edge failed; the run is stopped
    kEndEdgeFailed = 19,    // the end edge failed; moving across again
    kFlash = 20,            // flash the lamp: a result arrived
    kSelfTestEnd = 21,      // the Test page's self-test has ended (the page's own)
    kEdgeProgress = 22,     // one more good edge ensemble
    kAborted = 26,          // the operator aborted the transect after lost ensembles
    kNoResult = 27,         // many intervals without a result while the instrument's ensembles come:
                            // they are lost inside the program, not on the line
};

// "SetTabStatus": which tabs stay usable while a page works (pages/toolkit/tab_control/tab_status.h
// holds each control's table). A playback's "SetTabStatus" carries the stations it expects in the
// other size argument.
enum class TabStatus : uint32_t {
    kAllTabs = 0,          // every tab usable again
    kTesting = 1,          // a self-test or test pings: Test and Expert stay
    kRunStarting = 2,      // a transect or station starting: DataCollection or Measurement stays
    kTransectRunning = 3,  // a transect moving across: History and Expert come back
    kPlayback = 4,         // a file loaded for playback: Playback stays
    kCompass = 5,          // a compass calibration: Compass stays
};

// What a page asks of a port: the port behaviour's "ConfigurePort" operation, carried in the
// second size argument of the port commands.
using PortCode = link::PortCode;

// The notices an owner sends to every page (its broadcasts, a page's own among them) and to the
// page on show. A page that has nothing to do with one lets it pass; any other name a page does
// not hold is reported (page_commands.h), and an owner broadcasts no name outside this list.
inline constexpr std::u16string_view kPageNotices[] = {
    // to the page on show
    kUpdatePage.name, u"SetStatus",
    // the control's broadcasts
    kSetProductVersion.name, kSetAveraging.name, kPostScreenInitialize.name, kSetStorageCardPath.name,
    kIsStorageCardAvailable.name, kPortReconnected.name, kRawFileWriteFailed.name, kClearScreen.name,
    // the pages' broadcasts
    kChangeUnits.name, kSetFolderPath.name, kSettingsChanged.name, kNumberOfCells.name, kMaxStreamDepthChanged.name,
    kSetFileNamePrefix.name, kChangeCompass.name, kChangeRuler.name, kCoordinateSystemChanged.name, kSetScrollInfo.name,
    kSetStartEnsembleNmb.name, kSetEndEnsembleNmb.name,
    u"WizardData",  // the section-by-section Setup page's (pages/station/records/station_commands.h)
};

// The commands that carry them.
inline constexpr CodeCommand<RunStatus> kSetRunStatus{u"SetStatus"};
inline constexpr CodeCommand<WatchdogStatus> kShowStatus{u"SetStatus"};
inline constexpr CodeCommand<TabStatus> kSetTabStatus{u"SetTabStatus"};
inline constexpr CodeCommand<PortCode> kConfigureSerialPort{u"ConfigureSerialPort", CodeSlot::kSize2};
inline constexpr CodeCommand<PortCode> kConfigureFilePort{u"ConfigureFilePort", CodeSlot::kSize2};
inline constexpr CodeCommand<PortCode> kConfigurePlaybackPort{u"ConfigurePlaybackPort", CodeSlot::kSize2};

}  // namespace velmora::pages
