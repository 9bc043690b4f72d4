// The playback page's own records: the axis settings of its three graphs, the station table of a
// section-by-section replay, an accepted station of the insert-station copy, and the styled texts
// the page shows. None of them leaves the page, so they are plain structures; values are metric.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::pages {

// The axis settings of one graph: axis 0 is x, 1 the left y axis, 2 the right y axis; axis 3
// carries nothing.
struct S_AXIS_SETTINGS {
    double m_dLow[4] = {};
    double m_dHigh[4] = {};
    int m_nTicks[4] = {};
    int m_nDecimals[4] = {};
};

// One station or edge of a section-by-section replay, as the graphs draw it.
struct S_STATION {
    double m_dLeftBound = 0.0;   // boundary of the station's section on the left-bank side
    double m_dRightBound = 0.0;  // boundary on the right-bank side
    double m_dDischarge = 0.0;   // m3/s
    double m_dDistance = 0.0;    // m from the initial point
    double m_dDepth = 0.0;       // m
    double m_dVelocity = 0.0;    // m/s
    uint16_t m_usGoodBins = 0;   // of the station's last result: the colour of its band
};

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
