// CHistoryList: the measurement history one page keeps (the History page of the moving-boat
// control, the Summary page of the section-by-section control): finished transects or measured
// stations as S_HISTORY_RECORD rows, in the order they arrived (index 0 the oldest).
//
// The list owns its records. A record never changes once added, except its `Use` word, which only
// the History page's check box changes, and the newest station's discharges, width and area, which
// the Summary page takes again when they are computed anew; both on the GUI thread. The lock guards the array only:
// readers take a record with GetAt and read it after the lock is released; a record stays valid
// until DeleteAll, Replace at its index (the History page's, on the GUI thread where it is read)
// or the list's end. Records come on any thread ("UpdateHistory" from the
// section-by-section processing thread) and are read on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages {

class CHistoryList {
public:
    CHistoryList() = default;
    virtual ~CHistoryList();
    CHistoryList(const CHistoryList&) = delete;
    CHistoryList& operator=(const CHistoryList&) = delete;

    uint32_t GetCount() const;
    // The record at index, or null for an index not below the count.
    S_HISTORY_RECORD* GetAt(uint32_t index) const;
    // Appends the record; the list owns it from then on. A null record is not added.
    void Add(std::unique_ptr<S_HISTORY_RECORD> record);
    // Puts the record in the place of the one at index, which is freed; a null record or an index
    // not below the count changes nothing.
    void Replace(uint32_t index, std::unique_ptr<S_HISTORY_RECORD> record);
    // Frees every record and empties the list.
    void DeleteAll();

private:
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<S_HISTORY_RECORD>> m_records;
};

// The record that an "UpdateHistory" command carries (the bytes its first data argument lends),
// copied whole: exactly the record's size (1996). Null for any other size or no data.
std::unique_ptr<S_HISTORY_RECORD> CopyHistoryRecord(std::span<const uint8_t> bytes);

// The transect number in a raw data file's name: the three characters in front of "r.000"
// ("\Data\River_007r.000" gives "007"); empty when the name does not end so.
std::u16string TransectNameOf(std::u16string_view rawDataFile);

}  // namespace velmora::pages
