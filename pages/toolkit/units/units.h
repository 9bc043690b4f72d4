// Display units. Values are held metric; what the operator sees is governed by an S_UNITS record
// (page_records.h) that every page keeps a copy of: shown value = metric value x Factor.
//
// The Setup page is the only page that changes units: it fills its record from the metric or the
// English table (SetMetricUnits / SetEnglishUnits, through CUnitsChoice below) and broadcasts the
// whole record with "Change Units"; every other page copies it (CopyUnits). Only length,
// velocity, discharge and temperature are filled: the time and angle entries of every broadcast
// record are empty with factor 0 (the Setup page's record starts zeroed), and no page reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/ui/resources.h"

namespace velmora::pages {

// String ids of the unit texts (moving-boat ids; the section-by-section deliverable maps them).
inline constexpr uint32_t kIdsMeterAbbreviation = 6500;  // "m"
inline constexpr uint32_t kIdsMeter = 6501;
inline constexpr uint32_t kIdsMeterPerSecondAbbreviation = 6502;
inline constexpr uint32_t kIdsMeterPerSecond = 6503;
inline constexpr uint32_t kIdsCubicMeterPerSecondAbbreviation = 6504;
inline constexpr uint32_t kIdsCubicMeterPerSecond = 6505;
inline constexpr uint32_t kIdsFeetAbbreviation = 6506;  // "ft"
inline constexpr uint32_t kIdsFeet = 6507;
inline constexpr uint32_t kIdsFeetPerSecondAbbreviation = 6508;
inline constexpr uint32_t kIdsFeetPerSecond = 6509;
inline constexpr uint32_t kIdsCubicFeetPerSecondAbbreviation = 6510;
inline constexpr uint32_t kIdsCubicFeetPerSecond = 6511;
inline constexpr uint32_t kIdsCelsiusAbbreviation = 6512;
inline constexpr uint32_t kIdsCelsius = 6513;
inline constexpr uint32_t kIdsFahrenheitAbbreviation = 6514;
inline constexpr uint32_t kIdsFahrenheit = 6515;
inline constexpr uint32_t kIdsUnitsSI = 6102;       // "SI"
inline constexpr uint32_t kIdsUnitsEnglish = 6147;  // "English"

// The factors of the English table: 1 / 0.3048, its cube, and 1.8 (the reader adds 32).
inline constexpr double kFeetPerMetre = 3.280839895013123;
inline constexpr double kCubicFeetPerCubicMetre = 35.31466672148858;
inline constexpr double kFahrenheitPerCelsius = 1.8;

// The size of the record "Change Units" carries (kChangeUnits, page_command_list.h).
inline constexpr uint32_t kUnitsRecordSize = sizeof(S_UNITS);

// Fills the unit texts and the two units captions into a resource module under the moving-boat ids.
void AddUnitsResources(ui::ResourceModule& module);

// Writes the length, velocity, discharge and temperature entries (name, abbreviation, factor) of
// the metric or English table, texts from the resources; the time and angle entries and every
// Reserved word are left as they are.
void SetMetricTable(S_UNITS& units, const PageResources& resources);
void SetEnglishTable(S_UNITS& units, const PageResources& resources);

// What a page does with "Change Units" (the bytes its first data argument lends): copies exactly
// the record (672 bytes). False, and nothing copied, for another size or no data.
bool CopyUnits(S_UNITS& units, std::span<const uint8_t> bytes);

// A temperature for display: Celsius x factor, plus 32 when the factor is not exactly 1.0.
double DisplayTemperature(double celsius, const S_UNITS& units);

// The Setup page's units choice: its record (all zero until the first choice), the SI flag
// (1 metric, initially 1), the units caption ("SI" or "English") and the refresh flag. The two
// choices run in this order: refresh flag set, caption, SI flag, the table, then "Change Units"
// broadcast to the owner with the page as sender. Safe from any thread; the broadcast is made
// without the choice's lock held.
class CUnitsChoice {
public:
    explicit CUnitsChoice(PageResources resources);

    void SetMetricUnits(IPageCommand* owner, const void* sender);
    void SetEnglishUnits(IPageCommand* owner, const void* sender);

    // 1 metric, 0 English.
    uint32_t SIUnits() const { return m_siUnits.load(); }
    S_UNITS Units() const;
    std::u16string Caption() const;
    // Whether the current-settings box is to be drawn again; TakeRefresh clears the flag.
    bool NeedsRefresh() const { return m_refresh.load(); }
    bool TakeRefresh() { return m_refresh.exchange(false); }

private:
    void Choose(bool metric, IPageCommand* owner, const void* sender);

    PageResources m_resources;
    mutable std::mutex m_lock;  // guards m_pUnits and m_caption
    S_UNITS m_pUnits{};
    std::u16string m_caption;
    std::atomic<uint32_t> m_siUnits{1};
    std::atomic<bool> m_refresh{false};
};

}  // namespace velmora::pages
