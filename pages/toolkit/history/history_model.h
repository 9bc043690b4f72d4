// The History page without its window: the transects' means, how far each transect's discharge
// lies from the mean, one transect's summary, the "Transect" menu and the unit captions, all as the
// grids show them.
//
// The model reads the history as the page's list holds it, oldest first, through a span of record
// pointers taken on the GUI thread. A value of -32768.0 is "no value": a mean leaves such values
// out, and a mean that has no value to take shows "BAD".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/toolkit/records/page_records.h"
#include "platform/ui/resources.h"

namespace velmora::pages {

using HistoryRecords = std::span<const S_HISTORY_RECORD* const>;

// Command ids of the "Transect" button's menu.
namespace history_menu {
inline constexpr uint32_t kMenu = 6259;
inline constexpr uint32_t kIdCompareTransects = 6827;
inline constexpr uint32_t kIdSaveSummary = 6828;
inline constexpr uint32_t kIdFirstTransect = 6801;
}  // namespace history_menu

// The command id of the menu item of the transect at list index i: 6801, 6802, ... leaving out
// the ids of the menu's own commands (6827, 6828), so that any number of transects has an item.
uint32_t TransectCommandId(uint32_t index);
// The list index of a transect item's command id; nothing for another id.
std::optional<uint32_t> TransectIndexOfCommand(uint32_t id);

// The "Transect" menu: "Compare Transects", "Save Summary...", a separator and one item
// "Transect <Name>" per record in list order.
ui::MenuResource TransectMenu(HistoryRecords records);

// Whether the history already holds a record of that name (exact comparison), and where.
bool HasName(HistoryRecords records, std::u16string_view name);
std::optional<uint32_t> IndexOfName(HistoryRecords records, std::u16string_view name);

// What a record does to a history that holds one of its name already: nothing when it is the same
// transect again (the same name from the same raw data file), and the row's place is taken when it
// comes from another raw data file (a replay of another recording whose transect has that number):
// the row then shows what was measured or replayed last under the name, never a transect the
// operator no longer has on the Playback page.
bool TakesPlaceOf(const S_HISTORY_RECORD& held, const S_HISTORY_RECORD& arriving);

// --- The mean grid ---------------------------------------------------------------------------

// Means over the records in use; a mean without a value to take is kNoValue, and every mean is 0
// when no record is in use.
struct SHistoryMeans {
    uint32_t used = 0;  // records whose Use is not 0
    double discharge = 0.0;
    double velocity = 0.0;
    double distance = 0.0;
    double area = 0.0;
};
SHistoryMeans ComputeMeans(HistoryRecords records);
// The mean grid's row: discharge "%4.03lf", velocity "%4.03lf" or "BAD", distance "%4.02lf",
// area "%4.01lf", in display units.
std::array<std::u16string, 4> MeanTexts(const SHistoryMeans& means, const S_UNITS& units);

// --- The comparison grid ---------------------------------------------------------------------

enum class DeltaShade { kWithin, kBeyond, kUnused };  // white, red, button face

struct SComparisonRow {
    const S_HISTORY_RECORD* record = nullptr;
    uint32_t index = 0;  // list index: row r shows index count - 1 - r (newest at the top)
    bool used = false;
    double delta = 0.0;  // (TotalQ - mean) / mean; 0 without a mean
    DeltaShade shade = DeltaShade::kWithin;
    // "Delta Q", "Total Q", "Area", "Avg. Vel."
    std::array<std::u16string, 4> cells;
};
// The rows top to bottom. A used record more than 5 percent from the mean discharge is shaded red.
std::vector<SComparisonRow> ShowComparison(HistoryRecords records, const S_UNITS& units);

// --- The summary grid ------------------------------------------------------------------------

inline constexpr size_t kSummaryRows = 9;
// The caption "Transect <Name> Summary" and the "Value" cells: discharges, length, velocity
// ("BAD" without a value) and area in display units, "%4.03lf " each.
struct STransectSummary {
    std::u16string caption;
    std::array<std::u16string, kSummaryRows> values;
};
STransectSummary ShowTransectSummary(const S_HISTORY_RECORD& record, const S_UNITS& units);
// The "Units" column: the discharge unit in rows 0 to 5, length, velocity, and "m²" or "ft²".
std::array<std::u16string, kSummaryRows> SummaryUnits(const S_UNITS& units);

}  // namespace velmora::pages
