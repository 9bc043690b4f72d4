/*
 * Turns station records into sums, table rows, one station's detail and the menu, as plain
 * functions that keep no state between calls. SumStations adds up the good stations in the
 * records' own metric units, and the totals and each station's share are derived from its result.
 * Unit factors are applied just before formatting. The no-value marker is compared on the unscaled
 * field, because a scaled marker would no longer match.
 */
#include "pages/station/summary/summary_model.h"

#include <cmath>

#include "platform/text/text.h"

namespace velmora::pages::station {

namespace {

double Factor(const S_UNITS& units, uint32_t unit) { return units.Units[unit].Factor; }

std::u16string Abbreviation(const S_UNITS& units, uint32_t unit) { return std::u16string(RecordText(units.Units[unit].Abbreviation)); }

// A percent of a whole, 0 when there is no whole.
double PercentOf(double part, double whole) { return whole != 0.0 ? part / whole * 100.0 : 0.0; }

// Stricter than a comparison with the marker: NaN and infinity are refused too, since one such
// term would spoil the whole sum of squares.
bool HasValue(double value) { return value != kNoValue && std::isfinite(value); }

}  // namespace

// An exact comparison with the marker; a zero or negative velocity still counts as good.
bool IsGoodStation(const S_HISTORY_RECORD& record) { return record.AvgVelocity != kNoValue; }

double SummarySums::MeanVelocity() const {
    const double mean = area != 0.0 ? q / area : 0.0;
    return std::isfinite(mean) ? mean : 0.0;
}

// The coefficients are weighted by discharge, so the result is in the unit of the CV. Discharges 2
// and 3 with CVs 5 and 10 give products 10 and 30, a root of 31.62, and 31.62 / 5 = 6.32.
SummarySums SumStations(SummaryRecords records) {
    SummarySums sums;
    double squares = 0.0;
    for (const S_HISTORY_RECORD* record : records) {
        if (!IsGoodStation(*record)) continue;
        const double q = record->MeasuredQ, cv = record->VelocityCV;
        sums.q += q;
        sums.area += record->TotalArea;
        // A station without a usable CV still adds its discharge and area, so it enlarges the
        // divisor and not the squares.
        if (HasValue(cv)) squares += (cv * q) * (cv * q);
    }
    const double u = sums.q != 0.0 ? std::sqrt(squares) / sums.q : 0.0;
    sums.uncertainty = std::isfinite(u) ? u : 0.0;
    return sums;
}

// The order of the four texts is the column order of the page's totals grid.
std::array<std::u16string, 4> TotalsTexts(SummaryRecords records, double ratedQ, const S_UNITS& units) {
    const SummarySums sums = SumStations(records);
    const double qf = Factor(units, eUNIT_DISCHARGE), lf = Factor(units, eUNIT_LENGTH);
    // Area is a length squared, so the length factor is applied twice; at 3.28 feet per metre, 2
    // square metres show as about 21.52.
    const double shownArea = sums.area * lf * lf;
    // The velocity is the shown discharge over the shown area, so it agrees with the two figures
    // beside it; the velocity factor takes no part.
    const double velocity = shownArea != 0.0 ? sums.q * qf / shownArea : 0.0;
    return {text::Format(u"%4.03lf", sums.q * qf),
            // Nothing measured yet is no difference from the rating.
            text::Format(u"%4.02lf", ratedQ != 0.0 && !records.empty() ? (sums.q - ratedQ) / ratedQ * 100.0 : 0.0),
            std::isfinite(velocity) && shownArea != 0.0 ? text::Format(u"%4.03lf", velocity) : std::u16string(u"0.000"),
            text::Format(u"%4.02lf", shownArea)};
}

std::vector<std::array<std::u16string, 7>> StationRows(SummaryRecords records, double ratedQ, bool percentOfTotal,
                                                       const S_UNITS& units) {
    // Taken once before the loop, because every row's share needs the finished total.
    const double total = SumStations(records).q;
    const double qf = Factor(units, eUNIT_DISCHARGE), lf = Factor(units, eUNIT_LENGTH),
                 vf = Factor(units, eUNIT_VELOCITY);
    std::vector<std::array<std::u16string, 7>> rows;
    for (size_t i = 0; i < records.size(); ++i) {
        const S_HISTORY_RECORD& r = *records[i];
        const double q = r.MeasuredQ, v = r.AvgVelocity, cv = r.VelocityCV;
        // A bad station is not part of the total, so it takes no share of it.
        const double percent = percentOfTotal ? (IsGoodStation(r) ? PercentOf(q, total) : 0.0) : PercentOf(q, ratedQ);
        // Seven texts in the order of the page's station columns; the first is the position
        // counted from 1, not the station's name.
        rows.push_back({text::Format(u"%d", static_cast<int>(i + 1)), text::Format(u"%4.03lf", q * qf),
                        text::Format(u"%4.02lf", percent),
                        v == kNoValue ? std::u16string(kBadText) : text::Format(u"%4.03lf", v * vf),
                        cv == kNoValue ? std::u16string(kBadText) : text::Format(u"%4.02lf", cv),
                        text::Format(u"%4.02lf", r.TotalArea * lf * lf),
                        text::Format(u"%4.02lf", double{r.FlowAngleCF})});
    }
    return rows;
}

StationDetail DetailOf(SummaryRecords records, size_t k, double ratedQ, const S_UNITS& units) {
    StationDetail detail;
    // An index past the end gives an empty title, empty values and no warning.
    if (k >= records.size()) return detail;
    const S_HISTORY_RECORD& r = *records[k];
    const double qf = Factor(units, eUNIT_DISCHARGE), lf = Factor(units, eUNIT_LENGTH),
                 vf = Factor(units, eUNIT_VELOCITY);
    // Runs up to and including station k. With discharges 2, bad, 3, the accumulated values are 2,
    // 2 and 5.
    double accumulated = 0.0;
    for (size_t i = 0; i <= k; ++i)
        if (IsGoodStation(*records[i])) accumulated += records[i]->MeasuredQ;
    const double v = r.AvgVelocity, cv = r.VelocityCV, spread = r.FlowDirStdDev;
    detail.title = u"Station " + std::u16string(RecordText(r.Name)) + u" Summary";
    detail.values = {text::Format(u"%4.03lf ", accumulated * qf),
                     text::Format(u"%4.03lf ", r.MeasuredQ * qf),
                     text::Format(u"%4.02lf", PercentOf(r.MeasuredQ, ratedQ)),
                     v == kNoValue ? std::u16string(kBadText) : text::Format(u"%4.03lf ", v * vf),
                     cv == kNoValue ? std::u16string(kBadText) : text::Format(u"%4.02lf ", cv),
                     text::Format(u"%4.03lf ", r.StationWidth * lf),
                     text::Format(u"%4.03lf ", r.DistanceTraveled * lf),
                     text::Format(u"%4.03lf ", r.MaxDepth * lf),
                     text::Format(u"%4.03lf ", r.TotalArea * lf * lf),
                     text::Format(u"%4.03lf ", double{r.FlowAngleCF}),
                     text::Format(u"%4.03lf ", spread)};
    // Strictly greater, so a spread of exactly 20 gives no warning.
    detail.spreadWarning = spread > 20.0;
    return detail;
}

// Entries line up by index with kDetailItems and the values of DetailOf. The area unit follows the
// length factor: exactly 1.0 means metres, and other factors give square feet.
std::array<std::u16string, 11> DetailUnits(const S_UNITS& units) {
    const std::u16string q = Abbreviation(units, eUNIT_DISCHARGE), length = Abbreviation(units, eUNIT_LENGTH);
    return {q,      q,      u"%",   Abbreviation(units, eUNIT_VELOCITY),
            u"%",   length, length, length,
            Factor(units, eUNIT_LENGTH) == 1.0 ? u"m\u00B2" : u"ft\u00B2",
            u"",    u"\u00B0"};
}

ui::MenuResource SummaryMenu(SummaryRecords records) {
    using ui::MenuItem;
    std::vector<MenuItem> items = {MenuItem::Command(u"Summary", kSummaryCommand),
                                   MenuItem::Command(u"Save Summary...", kSaveSummaryCommand),
                                   MenuItem::Command(u"Export Summary...", kExportSummaryCommand), MenuItem::Separator()};
    // The position is added to the first station id, so the third station gets 5502, and the page
    // subtracts it again to find the station.
    for (uint32_t i = 0; i < records.size() && i < kMaxStationItems; ++i)
        items.push_back(
            MenuItem::Command(u"Station " + std::u16string(RecordText(records[i]->Name)), kFirstStationCommand + i));
    return {{MenuItem::Popup(u"Measurement", std::move(items))}};
}

}  // namespace velmora::pages::station
