// The playback page's own records: a station of the insert-station copy and the styled texts the
// page shows. None of them leaves the page, so they are plain structures. The graphs keep their
// axes in S_GRAPH_AXES (page_records.h) and a section-by-section replay its stations in S_STATION
// (station_record.h), the records the Measurement page uses too.
#pragma once

#include <cstdint>
#include <string>

#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/records/station_record.h"

namespace velmora::pages {

// A station whose ensembles go into the insert-station copy of a raw file: its "Meas_%d" number,
// its distance from the initial point and the byte range of its ensembles in the raw file.
struct S_INSERT_STATION {
    int32_t m_nStation = 0;
    float m_fDistanceFromIP = 0.0f;
    int32_t m_lBeginOffset = 0;
    int32_t m_lEndOffset = 0;
    bool m_bMadeUp = false;  // a made-up station: replayed in its place and estimated, not measured
};

// Colours as the pages give them: 0x00BBGGRR.
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kRed = 0x0000FF;
inline constexpr uint32_t kBlue = 0xFF0000;
// Stands for the system's button-face colour.
inline constexpr uint32_t kButtonFace = 0xFFFFFFFF;

// A label's text with its colours.
struct PlaybackText {
    std::u16string text;
    uint32_t color = kBlack;
    uint32_t back = kWhite;
    bool bold = false;
    friend bool operator==(const PlaybackText&, const PlaybackText&) = default;
};

// The display modes.
enum ePLAYBACK_MODE : int { eModeDigits = 0, eModeVelocity = 1, eModeDischarge = 2, eModeShipTrack = 3 };

}  // namespace velmora::pages
