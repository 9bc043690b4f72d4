/*
 * Keeps error records in a binary heap ordered by priority and arrival, each operation under one
 * lock. Push numbers records upward and PutBack numbers them downward from the same start, so
 * returned records precede others of equal priority without a separate reordering pass. A record
 * frees its two strings when it is destroyed.
 */
#include "managers/faults/error_queue.h"

#include <algorithm>
#include <utility>

using velmora::sync::CriticalSection;

CErrorRecord::CErrorRecord(const ERROR_INFO& info) : m_info(info) { ++s_live; }

CErrorRecord::~CErrorRecord() {
    SysFreeString(m_info.bstrModuleName);
    SysFreeString(m_info.bstrMsg);
    --s_live;
}

bool CErrorQueue::LeavesAfter(const Item& a, const Item& b) {
    const DWORD pa = a.record->Info().dwPriority, pb = b.record->Info().dwPriority;
    // The heap algorithms bring the greatest element to the front, so "less" means leaving later:
    // priority 2 ranks below 0, and at equal priority sequence 8 ranks below 7.
    return pa != pb ? pa > pb : a.sequence > b.sequence;
}

void CErrorQueue::Push(std::unique_ptr<CErrorRecord> record) {
    if (!record) return;
    CriticalSection::Guard guard(m_lock);
    m_heap.push_back(Item{std::move(record), m_nextSequence++});
    std::push_heap(m_heap.begin(), m_heap.end(), &LeavesAfter);
}

void CErrorQueue::PutBack(std::vector<std::unique_ptr<CErrorRecord>> records) {
    CriticalSection::Guard guard(m_lock);
    // The last first, so that the first has the smallest sequence of all.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!*record) continue;
        m_heap.push_back(Item{std::move(*record), --m_backSequence});
        std::push_heap(m_heap.begin(), m_heap.end(), &LeavesAfter);
    }
}

std::unique_ptr<CErrorRecord> CErrorQueue::Pop() {
    CriticalSection::Guard guard(m_lock);
    if (m_heap.empty()) return nullptr;
    std::pop_heap(m_heap.begin(), m_heap.end(), &LeavesAfter);
    auto record = std::move(m_heap.back().record);
    m_heap.pop_back();
    return record;
}

bool CErrorQueue::IsEmpty() const {
    CriticalSection::Guard guard(m_lock);
    return m_heap.empty();
}

size_t CErrorQueue::Size() const {
    CriticalSection::Guard guard(m_lock);
    return m_heap.size();
}

void CErrorQueue::Clear() {
    // Declared outside the locked block, so the records and their strings are destroyed after the
    // lock is released.
    std::deque<Item> dropped;
    {
        CriticalSection::Guard guard(m_lock);
        dropped.swap(m_heap);
    }
}
