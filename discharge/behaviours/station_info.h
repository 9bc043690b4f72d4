// The station information blocks that a section-by-section measurement keeps inside its raw
// ensembles (data types 0x2021 full and 0x2020 short), and the station entry of the same layout.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t eStationInfoShortID = 0x2020;
inline constexpr uint16_t eStationInfoID = 0x2021;

#pragma pack(push, 1)
struct sSTATIONINFO {
    uint16_t m_usID;               // 0x2021 (full) or 0x2020 (short), written by the codec
    int32_t m_lEdge;               // not 0: an edge station
    int32_t m_lEdgeShape;          // 0, 1, 2 or another value: use the edge coefficient; -32768 not given
    double m_dStationDistance;     // m from the initial point
    double m_dSectionWidth;        // m; in a station entry 0.0 = from the neighbours, -1.0 = rejected
    double m_dEdgeCoefficient;
    double m_dTransducerDepth;     // m below the surface
    double m_dSectionFlowAngle;    // radians
    double m_dMeanBottomDepth;     // m, the ensemble's bottom-track mean range
    double m_dSpare1;
    double m_dSpare2;
};
// The first 34 bytes of the full block.
struct sSTATIONINFOSHORT {
    uint16_t m_usID;
    int32_t m_lEdge;
    int32_t m_lEdgeShape;
    double m_dStationDistance;
    double m_dSectionWidth;
    double m_dEdgeCoefficient;
};
#pragma pack(pop)
static_assert(sizeof(sSTATIONINFO) == 74);
static_assert(sizeof(sSTATIONINFOSHORT) == 34);
static_assert(offsetof(sSTATIONINFO, m_dStationDistance) == 10);
static_assert(offsetof(sSTATIONINFO, m_dSectionFlowAngle) == 42);
static_assert(offsetof(sSTATIONINFO, m_dSpare2) == 66);
static_assert(offsetof(sSTATIONINFOSHORT, m_dEdgeCoefficient) == 26);

namespace velmora::discharge {

// Within one take of a vertical the instrument numbers its ensembles upwards, and every start
// numbers from 1 again. In a recording, a number that does not rise above the one before begins a
// new take, also when it equals it: a take cut by a line drop after its first recorded ensemble
// and the retake after it both begin with the first ensemble that reached the recording. Zero
// stands for "no ensemble before".
inline bool TakeStartsAgain(uint32_t number, uint32_t previous) { return previous != 0 && number <= previous; }

}  // namespace velmora::discharge
