// The page commands the pages and their controls exchange, each declared once with what it
// carries (page_command.h: payload::Nothing, Flags, Text, Number<T>, Message, or a record lent
// behind the first data argument). Senders and receivers name a command by its declaration here;
// the names themselves never change (they are what pages, controls and behaviours know each other
// by). The commands that carry codes are declared in page_vocabulary.h, the section-by-section
// control's own in pages/station/records/station_commands.h. A command that shares its words with a
// configuration key (keys::kMaxStreamDepth) is named for the change it tells (kMaxStreamDepthChanged).
#pragma once

#include <cstdint>

#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"

struct SCROLLINFO;

namespace velmora::pages {

using payload::Flags;
using payload::Message;
using payload::Nothing;
using payload::Number;
using payload::Text;

// To the page on show: the store's newest result and raw ensemble.
inline constexpr PageCommand<Message> kUpdatePage{u"UpdatePage"};

// The control's broadcasts.
inline constexpr PageCommand<Text> kSetProductVersion{u"SetProductVersion"};
inline constexpr PageCommand<Number<int32_t>> kSetAveraging{u"SetAveraging"};
inline constexpr PageCommand<Nothing> kPostScreenInitialize{u"PostScreenInitialize"};
inline constexpr PageCommand<Text> kSetStorageCardPath{u"SetStorageCardPath"};
inline constexpr PageCommand<Number<uint32_t>> kIsStorageCardAvailable{u"IsStorageCardAvailable"};
inline constexpr PageCommand<Nothing> kPortReconnected{u"PortReconnected"};
// The raw data file's path; its error number in the second data argument.
inline constexpr PageCommand<Text> kRawFileWriteFailed{u"RawFileWriteFailed"};
inline constexpr PageCommand<Nothing> kClearScreen{u"Clear Screen"};

// The pages' broadcasts.
inline constexpr PageCommand<S_UNITS> kChangeUnits{u"Change Units"};
inline constexpr PageCommand<Text> kSetFolderPath{u"SetFolderPath"};
inline constexpr PageCommand<Nothing> kSettingsChanged{u"Settings Changed"};
inline constexpr PageCommand<Number<int32_t>> kNumberOfCells{u"NumberOfCells"};
inline constexpr PageCommand<float> kMaxStreamDepthChanged{u"MaxStreamDepth"};
// Its size argument counts characters.
inline constexpr PageCommand<Text> kSetFileNamePrefix{u"SetFileNamePrefix"};
// The compass in use (1) or not (0); to the control as well, which tells the discharge behaviour.
inline constexpr PageCommand<Number<PageValue>> kChangeCompass{u"Change Compass"};
inline constexpr PageCommand<Number<int32_t>> kChangeRuler{u"Change Ruler"};
// Its size argument counts characters.
inline constexpr PageCommand<Text> kCoordinateSystemChanged{u"Coordinate System"};
inline constexpr PageCommand<SCROLLINFO> kSetScrollInfo{u"SetScrollInfo"};
inline constexpr PageCommand<uint32_t> kSetStartEnsembleNmb{u"SetStartEnsembleNmb"};
inline constexpr PageCommand<uint32_t> kSetEndEnsembleNmb{u"SetEndEnsembleNmb"};

// From the control to one of its pages.
inline constexpr PageCommand<Number<bool>> kEnablePlaybackCtrls{u"EnablePlaybackCtrls"};
// To the Playback page at a replay's end: in its first size argument, the section-by-section
// replay's last edge.
inline constexpr PageCommand<Number<uint32_t>> kInitPlaybackControls{u"InitPlaybackControls"};

// From a page to its control. The history row goes on to the page that keeps the history (in the
// section-by-section control with the second size argument 1 once the measurement is complete).
inline constexpr PageCommand<S_HISTORY_RECORD> kUpdateHistory{u"UpdateHistory"};
inline constexpr PageCommand<Nothing> kClearHistory{u"ClearHistory"};
inline constexpr PageCommand<Nothing> kResetTransect{u"ResetTransect"};
inline constexpr PageCommand<Nothing> kClearMemory{u"Clear Memory"};
inline constexpr PageCommand<Nothing> kEmptyReadBuffer{u"EmptyReadBuffer"};
inline constexpr PageCommand<Nothing> kSetPingEvent{u"SetPingEvent"};
inline constexpr PageCommand<Nothing> kStartPing{u"StartPing"};
inline constexpr PageCommand<Nothing> kLoadLastXML{u"LoadLastXML"};
inline constexpr PageCommand<Nothing> kRememberConfiguration{u"RememberConfiguration"};
inline constexpr PageCommand<Nothing> kXmlLoadedFromSetup{u"XmlLoadedFromSetup"};
inline constexpr PageCommand<Nothing> kInitializeControls{u"Initialize Controls"};
inline constexpr PageCommand<double> kSetEndDistance{u"SetEndDistance"};
// Its second size argument: wake the instrument after the break.
inline constexpr PageCommand<Flags> kSendBreak{u"SendBreak"};
// Its size arguments: test pings (first), wake the instrument first (second).
inline constexpr PageCommand<Flags> kLoadCmdsIntoInstrument{u"LoadCmdsIntoInstrument"};

}  // namespace velmora::pages
