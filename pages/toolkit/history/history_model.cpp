/*
 * Turns a list of history records into the texts and rows of the grids and a menu, converting
 * stored values to display units by the factors in S_UNITS. ComputeMeans runs over the records in
 * use; MeanTexts formats its result, and ShowComparison calls it to place each record against the
 * mean discharge. Values equal to kNoValue have to be recognised before a unit factor is applied,
 * because the scaled number would no longer match. The two command id functions are inverses and
 * must change together. Comparison rows keep pointers to the records, which therefore have to
 * outlive them.
 */
#include "pages/toolkit/history/history_model.h"

#include <cmath>

#include "platform/text/text.h"

namespace velmora::pages {

namespace {

// Two ids in the run of transect items belong to the menu's own commands.
constexpr uint32_t kReservedIds = 2;
// 6827 - 6801 = 26, so the transects with index 0 to 25 are numbered before the gap.
constexpr uint32_t kItemsBeforeReserved = history_menu::kIdCompareTransects - history_menu::kIdFirstTransect;

// A fraction, like the delta it is compared with. The comparison is strict, so a delta equal to
// the limit still counts as within.
constexpr double kDeltaLimit = 0.05;

double Factor(const S_UNITS& units, eUNIT_INDEX which) { return units.Units[which].Factor; }

// A value as a cell shows it: a delta or a total that rounds to zero has no sign ("-0.00%").
std::u16string Shown(std::u16string_view format, double value) {
    return text::WithoutNegativeZero(text::Format(format, value));
}

std::u16string Abbreviation(const S_UNITS& units, eUNIT_INDEX which) {
    return std::u16string(RecordText(units.Units[which].Abbreviation));
}

// A mean of the values that are not "no value".
class Mean {
public:
    void Add(double value) {
        if (value == kNoValue) return;
        sum_ += value;
        ++count_;
    }
    // With nothing added this gives kNoValue instead of dividing by zero.
    double Value() const { return count_ > 0 ? sum_ * (1.0 / count_) : kNoValue; }

private:
    double sum_ = 0.0;
    uint32_t count_ = 0;
};

std::u16string VelocityText(double velocity, const S_UNITS& units, std::u16string_view format) {
    if (velocity == kNoValue) return u"BAD";
    return Shown(format, velocity * Factor(units, eUNIT_VELOCITY));
}

}  // namespace

uint32_t TransectCommandId(uint32_t index) {
    // Index 25 gives 6826. Index 26 would fall on 6827, so from there on two are added and it gets
    // 6829.
    return history_menu::kIdFirstTransect + index + (index < kItemsBeforeReserved ? 0 : kReservedIds);
}

std::optional<uint32_t> TransectIndexOfCommand(uint32_t id) {
    // The reserved ids are turned away first: their offsets 26 and 27 would otherwise come out as
    // 24 and 25, the indices of real transects. There is no upper bound here, so a caller has to
    // check the index against the number of records.
    if (id < history_menu::kIdFirstTransect || id == history_menu::kIdCompareTransects ||
        id == history_menu::kIdSaveSummary)
        return std::nullopt;
    const uint32_t offset = id - history_menu::kIdFirstTransect;
    return offset < kItemsBeforeReserved ? offset : offset - kReservedIds;
}

ui::MenuResource TransectMenu(HistoryRecords records) {
    using ui::MenuItem;
    std::vector<MenuItem> items = {MenuItem::Command(u"Compare Transects", history_menu::kIdCompareTransects),
                                   MenuItem::Command(u"Save Summary...", history_menu::kIdSaveSummary),
                                   MenuItem::Separator()};
    // The id encodes the position in the list, so it means the right transect only while the list
    // is the one the menu was built from.
    for (uint32_t i = 0; i < records.size(); ++i)
        items.push_back(MenuItem::Command(u"Transect " + std::u16string(RecordText(records[i]->Name)),
                                          TransectCommandId(i)));
    return {{MenuItem::Popup(u"Transect", std::move(items))}};
}

bool HasName(HistoryRecords records, std::u16string_view name) { return IndexOfName(records, name).has_value(); }

std::optional<uint32_t> IndexOfName(HistoryRecords records, std::u16string_view name) {
    // If a name occurs twice, the lowest index wins.
    for (uint32_t i = 0; i < records.size(); ++i)
        if (RecordText(records[i]->Name) == name) return i;
    return std::nullopt;
}

bool TakesPlaceOf(const S_HISTORY_RECORD& held, const S_HISTORY_RECORD& arriving) {
    // False has two meanings, another name or the same recording again; HasName tells them apart.
    return RecordText(held.Name) == RecordText(arriving.Name) &&
           RecordText(held.RawDataFile) != RecordText(arriving.RawDataFile);
}

SHistoryMeans ComputeMeans(HistoryRecords records) {
    // Each quantity counts its own values, so a record without a velocity still takes part in the
    // mean discharge.
    Mean discharge, velocity, distance, area;
    SHistoryMeans means;
    for (const S_HISTORY_RECORD* record : records) {
        if (record->Use == 0) continue;
        ++means.used;
        discharge.Add(record->TotalQ);
        velocity.Add(record->AvgVelocity);
        distance.Add(record->DistanceTraveled);
        area.Add(record->TotalArea);
    }
    // Returning here keeps the zeros of a fresh SHistoryMeans; going on would set the four means
    // to kNoValue, which shows as "BAD".
    if (means.used == 0) return means;
    means.discharge = discharge.Value();
    means.velocity = velocity.Value();
    means.distance = distance.Value();
    means.area = area.Value();
    return means;
}

std::array<std::u16string, 4> MeanTexts(const SHistoryMeans& means, const S_UNITS& units) {
    const auto value = [](double mean, double factor, std::u16string_view format) -> std::u16string {
        return mean == kNoValue ? u"BAD" : Shown(format, mean * factor);
    };
    // Area needs this factor twice: a length factor of 3 multiplies an area by 9.
    const double length = Factor(units, eUNIT_LENGTH);
    return {value(means.discharge, Factor(units, eUNIT_DISCHARGE), u"%4.03lf"),
            VelocityText(means.velocity, units, u"%4.03lf"), value(means.distance, length, u"%4.02lf"),
            value(means.area, length * length, u"%4.01lf")};
}

std::vector<SComparisonRow> ShowComparison(HistoryRecords records, const S_UNITS& units) {
    const SHistoryMeans means = ComputeMeans(records);
    // The mean is a divisor below, so zero is ruled out along with the "no value" mark.
    const bool haveMean = means.used > 0 && means.discharge != kNoValue && means.discharge != 0.0;
    const double length = Factor(units, eUNIT_LENGTH);
    std::vector<SComparisonRow> rows;
    rows.reserve(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        SComparisonRow row;
        // With three records, row 0 takes index 2 and row 2 takes index 0.
        row.index = static_cast<uint32_t>(records.size() - 1 - r);
        row.record = records[row.index];
        const S_HISTORY_RECORD& record = *row.record;
        row.used = record.Use != 0;
        // An unused record gets a delta too, though it did not shape the mean. Against a mean of
        // 100 a discharge of 106 gives 0.06, beyond the limit. Dividing by the signed mean keeps
        // the result positive for -106 against -100.
        row.delta = haveMean ? (record.TotalQ - means.discharge) / means.discharge : 0.0;
        // Being unused outranks the limit, however far off the discharge is.
        if (!row.used)
            row.shade = DeltaShade::kUnused;
        else
            row.shade = (row.delta > kDeltaLimit || row.delta < -kDeltaLimit) ? DeltaShade::kBeyond : DeltaShade::kWithin;
        row.cells = {means.used > 0 ? Shown(u"%.02lf%%", row.delta * 100.0) : std::u16string(u"N/A"),
                     Shown(u"%4.03lf", record.TotalQ * Factor(units, eUNIT_DISCHARGE)),
                     Shown(u"%4.01lf", record.TotalArea * length * length),
                     VelocityText(record.AvgVelocity, units, u"%4.03lf")};
        rows.push_back(std::move(row));
    }
    return rows;
}

STransectSummary ShowTransectSummary(const S_HISTORY_RECORD& record, const S_UNITS& units) {
    STransectSummary summary;
    summary.caption = u"Transect " + std::u16string(RecordText(record.Name)) + u" Summary";
    const double q = Factor(units, eUNIT_DISCHARGE);
    const double length = Factor(units, eUNIT_LENGTH);
    const auto value = [](double v) { return Shown(u"%4.03lf ", v); };
    // The order is shared with SummaryUnits: six discharges, then length, velocity and area. A
    // value moved here must move there too, or it stands beside the wrong unit.
    summary.values = {value(record.TotalQ * q),
                      value(record.MeasuredQ * q),
                      value(record.LeftQ * q),
                      value(record.RightQ * q),
                      value(record.TopQ * q),
                      value(record.BottomQ * q),
                      value(record.DistanceTraveled * length),
                      VelocityText(record.AvgVelocity, units, u"%4.03lf "),
                      value(record.TotalArea * length * length)};
    return summary;
}

std::array<std::u16string, kSummaryRows> SummaryUnits(const S_UNITS& units) {
    const std::u16string discharge = Abbreviation(units, eUNIT_DISCHARGE);
    // The area's caption is derived from the length factor: exactly 1.0 is captioned in square
    // metres, anything else in square feet.
    return {discharge,
            discharge,
            discharge,
            discharge,
            discharge,
            discharge,
            Abbreviation(units, eUNIT_LENGTH),
            Abbreviation(units, eUNIT_VELOCITY),
            Factor(units, eUNIT_LENGTH) == 1.0 ? u"m\u00B2" : u"ft\u00B2"};
}

}  // namespace velmora::pages
