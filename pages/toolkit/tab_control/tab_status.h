// "SetTabStatus": which tabs a page locks while it works, by code. Tabs are numbered in tab order
// (0 Setup, 1 Test, 2 DataCollection or Measurement, 3 History, 4 Expert, 5 Playback, 6 Compass).
// A tab that a code does not name keeps its state; a code not in the table frees every tab. Codes
// that end with "EnablePlaybackCtrls" to the Expert page give its value.
#pragma once

#include <cstdint>
#include <span>

#include "pages/toolkit/foundation/page_vocabulary.h"

namespace velmora::pages {

inline constexpr int kTabCount = 7;
inline constexpr int kExpertTab = 4;
inline constexpr int32_t kNoPlaybackControls = -1;

struct STabStatus {
    uint32_t code;
    uint8_t disabled;          // bit n: tab n
    uint8_t enabled;
    int32_t playbackControls;  // "EnablePlaybackCtrls" value, or kNoPlaybackControls
};

// The moving-boat control's codes (TabStatus): a self-test or test ping (Test and Expert stay), a
// transect starting (DataCollection stays), a transect running (History and Expert come back), a
// file loaded for playback (Playback stays), a compass calibration (Compass stays).
std::span<const STabStatus> TransectTabStatus();
// The section-by-section control's: the same without TabStatus::kTransectRunning.
std::span<const STabStatus> StationTabStatus();

// What a code does under a table; any code the table lacks enables all tabs and sends nothing.
STabStatus TabStatusFor(uint32_t code, std::span<const STabStatus> table);

}  // namespace velmora::pages
