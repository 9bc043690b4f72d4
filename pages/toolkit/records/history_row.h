// What the pages that make history rows from a discharge result (the DataCollection page, the
// replay of the Playback page, the section-by-section Measurement page) fill alike.
#pragma once

#include <string>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/text/text.h"

namespace velmora::pages {

// "%02d/%02d/%02d %02d:%02d:%02d": month, day, year, hour, minute, second as they stand. Taken by
// value: a result's times are packed fields.
inline std::u16string HistoryTime(SYSTEMTIME t) {
    return text::Format(u"%02d/%02d/%02d %02d:%02d:%02d", int{t.wMonth}, int{t.wDay}, int{t.wYear}, int{t.wHour},
                        int{t.wMinute}, int{t.wSecond});
}

// The result's times, ensemble counts, good bins and cell size; the row takes part in the comparison.
inline void FillResultCounts(S_HISTORY_RECORD& row, const S_DISCHARGE_RESULT& r) {
    SetRecordText(row.StartTime, HistoryTime(r.m_stBegTime));
    SetRecordText(row.EndTime, HistoryTime(r.m_stEndTime));
    row.Use = 1;
    row.TotalEnsembles = r.m_ulEnsembles;
    row.LostEnsembles = r.m_ulLostEnsembles;
    row.BadEnsembles = r.m_ulBadEnsembles;
    row.PercentGoodBins = r.m_sPercentGood;
    row.BinSize = static_cast<uint32_t>(static_cast<int32_t>(r.m_sCellSize));
}

// The result's six discharges: top, bottom, left, right, measured and total.
inline void FillDischarges(S_HISTORY_RECORD& row, const S_DISCHARGE_RESULT& r) {
    row.TopQ = r.m_dTopQ;
    row.BottomQ = r.m_dBottomQ;
    row.LeftQ = r.m_dLeftQ;
    row.RightQ = r.m_dRightQ;
    row.MeasuredQ = r.m_dMidQ;
    row.TotalQ = r.m_dTotalQ;
}

// A moving-boat transect's discharges, width, track, time, mean velocity and area.
inline void FillTransectDischarge(S_HISTORY_RECORD& row, const S_DISCHARGE_RESULT& r) {
    FillDischarges(row, r);
    row.RiverWidth = r.m_dWidth;
    row.DistanceTraveled = r.m_dDistance;
    row.TimeTraveled = r.m_dTotalTime;
    row.AvgVelocity = r.m_dMeanRiverVel;
    row.TotalArea = r.m_dArea;
}

}  // namespace velmora::pages
