/*
 * Keeps history records in a vector of owning pointers under one lock, so that records can be
 * added on one thread while another counts or reads them. CopyHistoryRecord turns received bytes
 * into a record ready to hand over to Add or Replace, and TransectNameOf works on file names
 * alone, apart from any list.
 */
#include "pages/toolkit/history_list/history_list.h"

#include <cstring>

namespace velmora::pages {

CHistoryList::~CHistoryList() { DeleteAll(); }

uint32_t CHistoryList::GetCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<uint32_t>(m_records.size());
}

S_HISTORY_RECORD* CHistoryList::GetAt(uint32_t index) const {
    std::lock_guard lock(m_lock);
    return index < m_records.size() ? m_records[index].get() : nullptr;
}

void CHistoryList::Add(std::unique_ptr<S_HISTORY_RECORD> record) {
    if (!record) return;
    std::lock_guard lock(m_lock);
    m_records.push_back(std::move(record));
}

void CHistoryList::Replace(uint32_t index, std::unique_ptr<S_HISTORY_RECORD> record) {
    if (!record) return;
    std::lock_guard lock(m_lock);
    if (index < m_records.size()) m_records[index] = std::move(record);
}

void CHistoryList::DeleteAll() {
    std::lock_guard lock(m_lock);
    m_records.clear();
}

std::unique_ptr<S_HISTORY_RECORD> CopyHistoryRecord(std::span<const uint8_t> bytes) {
    if (bytes.size() != sizeof(S_HISTORY_RECORD)) return nullptr;
    auto record = std::make_unique<S_HISTORY_RECORD>();
    std::memcpy(record.get(), bytes.data(), sizeof(S_HISTORY_RECORD));
    return record;
}

std::u16string TransectNameOf(std::u16string_view rawDataFile) {
    constexpr std::u16string_view kRawEnding = u"r.000";
    // At least eight characters are needed, so end - 3 cannot wrap below zero: "River_007r.000"
    // has 14, end is 9 and the name starts at 6.
    if (rawDataFile.size() < kRawEnding.size() + 3) return {};
    const size_t end = rawDataFile.size() - kRawEnding.size();
    if (rawDataFile.substr(end) != kRawEnding) return {};
    return std::u16string(rawDataFile.substr(end - 3, 3));
}

}  // namespace velmora::pages
