// What the Summary page of the section-by-section control shows, without a widget: the totals of
// the measured stations, the station table, the detail of one station and the page's menu.
//
// A station whose average velocity is "no value" (-32768) is a bad station: its row is listed like
// every other, but it stays out of every sum (discharge, area, the percent of the total and the
// uncertainty), here and in the summary files alike, so that the page and the files agree.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pages/toolkit/records/page_records.h"
#include "platform/ui/resources.h"

namespace velmora::pages::station {

using SummaryRecords = std::span<const S_HISTORY_RECORD* const>;

// Whether a station counts in the sums.
bool IsGoodStation(const S_HISTORY_RECORD& record);

// What the page and the files show for a velocity or a coefficient of variation with no value.
inline constexpr std::u16string_view kBadText = u"BAD";

// The sums over the good stations, metric.
struct SummarySums {
    double q = 0.0;            // sum of the measured discharges
    double area = 0.0;         // sum of the areas
    double uncertainty = 0.0;  // sqrt(sum (CV * Q)^2) / sum Q; stations without a CV add nothing
    // Q / A, 0 when there is no area (or either sum is not a number).
    double MeanVelocity() const;
};
SummarySums SumStations(SummaryRecords records);

// The totals row: "Total Discharge", "% Diff Rating", "Avg. Velocity", "Total Area" in display units.
std::array<std::u16string, 4> TotalsTexts(SummaryRecords records, double ratedQ, const S_UNITS& units);

// One row of the station table: "Nmb", "Stn Q", the percent column, "Avg Vel", "Coef Var", "Area",
// "CF"; the percent column of the total discharge or of the rated one.
std::vector<std::array<std::u16string, 7>> StationRows(SummaryRecords records, double ratedQ, bool percentOfTotal,
                                                       const S_UNITS& units);

// The detail of station k: its title and the eleven values of the "Value" column, and whether
// the flow direction's spread shows in red.
struct StationDetail {
    std::u16string title;
    std::array<std::u16string, 11> values;
    bool spreadWarning = false;
};
StationDetail DetailOf(SummaryRecords records, size_t k, double ratedQ, const S_UNITS& units);

// The detail table's "Item" and "Units" columns.
inline constexpr std::array<std::u16string_view, 11> kDetailItems = {
    u"Accum Q",      u"Stn Q",     u"% Rated Q", u"Avg Velocity", u"Coef Var",    u"Stn Width",
    u"Stn Distance", u"Stn Depth", u"Stn Area",  u"Flow Ang CF",  u"Std Flow Dir"};
std::array<std::u16string, 11> DetailUnits(const S_UNITS& units);

// The "Measurement" button's menu: "Summary", "Save Summary...", "Export Summary...", a separator
// and one item per station ("Station " and its name) with the ids from kFirstStationCommand, the
// first kMaxStationItems stations only.
inline constexpr uint32_t kSummaryCommand = 5401;
inline constexpr uint32_t kSaveSummaryCommand = 5402;
inline constexpr uint32_t kExportSummaryCommand = 5403;
inline constexpr uint32_t kFirstStationCommand = 5500;
inline constexpr uint32_t kMaxStationItems = 101;
ui::MenuResource SummaryMenu(SummaryRecords records);

}  // namespace velmora::pages::station
