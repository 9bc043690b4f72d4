// S_DISCHARGE_RESULT: the record both discharge behaviours publish, one message per processed
// ensemble. 224 bytes, packed little-endian, followed directly by m_sQCount 64-bit per-bin
// discharge values (the moving-boat behaviour only), so a message holds (m_sQCount + 28) x 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock/clock.h"

#pragma pack(push, 1)
struct S_DISCHARGE_RESULT {
    uint32_t m_ulEnsembleNumber;
    double m_dDepth;            // m
    double m_dEnsembleQ;        // m3/s added since the previous record
    double m_dDistanceStep;     // m added since the previous record
    double m_dTotalQ;
    double m_dDistance;
    double m_dTopQ;
    double m_dBottomQ;
    double m_dLeftQ;
    double m_dRightQ;
    double m_dMeanWaterSpeed;   // m/s; -32768.0 for a bad ensemble
    double m_dMeanRiverVel;
    double m_dMidQ;
    double m_dArea;             // m2
    double m_dBoatSpeed;        // m/s (radians of the section flow angle in section records)
    int16_t m_sGoodBins;
    int16_t m_sQCount;          // per-bin values that follow the record
    int16_t m_sCellSize;        // cm
    int16_t m_sBin1Top;         // cm
    int16_t m_sLastValidBin;
    int16_t m_sCells;
    double m_dBoatStepEast;     // m
    double m_dBoatStepNorth;
    double m_dBoatEast;
    double m_dBoatNorth;
    uint32_t m_ulEnsembles;
    uint32_t m_ulLostEnsembles;
    uint32_t m_ulBadEnsembles;
    int16_t m_sPercentGood;
    double m_dWidth;            // m
    double m_dTotalTime;        // s
    SYSTEMTIME m_stBegTime;
    SYSTEMTIME m_stEndTime;
    // Ensembles since the measurement began that the behaviour never took: they went from its
    // message list before it read them (dropped from the front of the full list, or emptied with
    // it). Its figures leave them out; 65535 stands for as many or more.
    uint16_t m_usMissedEnsembles;
};
#pragma pack(pop)
static_assert(sizeof(S_DISCHARGE_RESULT) == 224);
static_assert(offsetof(S_DISCHARGE_RESULT, m_dDepth) == 4);
static_assert(offsetof(S_DISCHARGE_RESULT, m_dMeanWaterSpeed) == 76);
static_assert(offsetof(S_DISCHARGE_RESULT, m_dBoatSpeed) == 108);
static_assert(offsetof(S_DISCHARGE_RESULT, m_sGoodBins) == 116);
static_assert(offsetof(S_DISCHARGE_RESULT, m_sCells) == 126);
static_assert(offsetof(S_DISCHARGE_RESULT, m_dBoatStepEast) == 128);
static_assert(offsetof(S_DISCHARGE_RESULT, m_ulEnsembles) == 160);
static_assert(offsetof(S_DISCHARGE_RESULT, m_sPercentGood) == 172);
static_assert(offsetof(S_DISCHARGE_RESULT, m_dWidth) == 174);
static_assert(offsetof(S_DISCHARGE_RESULT, m_dTotalTime) == 182);
static_assert(offsetof(S_DISCHARGE_RESULT, m_stBegTime) == 190);
static_assert(offsetof(S_DISCHARGE_RESULT, m_stEndTime) == 206);
static_assert(offsetof(S_DISCHARGE_RESULT, m_usMissedEnsembles) == 222);

namespace velmora::discharge {

// The record's count of missed ensembles for a running count.
constexpr uint16_t MissedEnsemblesField(uint64_t missed) {
    return missed > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(missed);
}

// Bytes of a message holding a record with `count` per-bin values.
constexpr size_t ResultMessageSize(int16_t count) {
    return sizeof(S_DISCHARGE_RESULT) + static_cast<size_t>(count > 0 ? count : 0) * sizeof(double);
}

// Percent of good bins from the full counters, in single precision, truncated toward zero; 0
// when no bin has been counted.
constexpr int16_t PercentGood(uint32_t totalBins, uint32_t totalGoodBins) {
    if (totalBins < 1) return 0;
    return static_cast<int16_t>(static_cast<float>(totalGoodBins) / static_cast<float>(totalBins) * 100.0f);
}

}  // namespace velmora::discharge
