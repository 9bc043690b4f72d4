// The error manager's records and their priority queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "framework/include/errors.h"
#include "managers/core/task_thread.h"
#include "platform/sync/sync.h"

// One queued error (or audit event). The record owns its two texts from SetError on and releases
// them when it goes. It travels with the handler task posted for it, as that request's data, so
// its handler always reads this record and nothing else.
class CErrorRecord final : public CTaskPayload {
public:
    // Takes over both texts of `info`.
    explicit CErrorRecord(const ERROR_INFO& info);
    ~CErrorRecord() override;
    CErrorRecord(const CErrorRecord&) = delete;
    CErrorRecord& operator=(const CErrorRecord&) = delete;

    const ERROR_INFO& Info() const { return m_info; }
    // The bytes of the whole ERROR_INFO, as the handlers receive them.
    std::span<const BYTE> Bytes() const override {
        return {reinterpret_cast<const BYTE*>(&m_info), sizeof(m_info)};
    }

    // Records alive in the process (queued, waiting with their handler task, or being handled).
    static int32_t LiveCount() { return s_live.load(); }

private:
    ERROR_INFO m_info;
    static inline std::atomic<int32_t> s_live{0};
};

// Records by priority: the smallest dwPriority value leaves first (0 before 1 before 2); records of
// one priority leave in the order in which they came.
class CErrorQueue {
public:
    CErrorQueue() = default;
    CErrorQueue(const CErrorQueue&) = delete;
    CErrorQueue& operator=(const CErrorQueue&) = delete;

    void Push(std::unique_ptr<CErrorRecord> record);
    // Records that had left and come back, in the order they came first: each leaves before every
    // record of its priority that is in the queue now.
    void PutBack(std::vector<std::unique_ptr<CErrorRecord>> records);
    // The record on top, or null when the queue is empty.
    std::unique_ptr<CErrorRecord> Pop();
    bool IsEmpty() const;
    size_t Size() const;
    // Drops every record with its texts.
    void Clear();

private:
    struct Item {
        std::unique_ptr<CErrorRecord> record;
        uint64_t sequence;
    };
    // Heap order: true when `a` leaves after `b`.
    static bool LeavesAfter(const Item& a, const Item& b);

    mutable velmora::sync::CriticalSection m_lock;
    std::deque<Item> m_heap;
    // Records pushed count up from the middle of the range, records put back down from it.
    static constexpr uint64_t kFirstSequence = uint64_t{1} << 62;
    uint64_t m_nextSequence = kFirstSequence;
    uint64_t m_backSequence = kFirstSequence;
};
