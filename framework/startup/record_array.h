// An owned, task-allocated array of records (framework/include/records.h): freed deeply unless it
// is handed out, after which only the outer block is the owner's to free.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "framework/include/records.h"

namespace velmora::startup {

// A record array that could not be allocated (reported as a memory allocation failure).
struct AllocationFailure {};

template <typename Record>
class RecordArray {
public:
    explicit RecordArray(size_t count) : records_(framework::AllocRecordArray<Record>(count)), count_(count) {
        if (count > 0 && !records_) throw AllocationFailure{};
    }
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;
    RecordArray(RecordArray&& other) noexcept
        : records_(std::exchange(other.records_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    RecordArray& operator=(RecordArray&&) = delete;
    ~RecordArray() { framework::FreeRecordArray(records_, count_); }

    size_t size() const { return count_; }
    Record& operator[](size_t i) { return records_[i]; }
    std::span<const Record> span() const { return {records_, count_}; }

    // After the outer array was copied for the receiver: what it points to is the receiver's now,
    // the outer block alone is freed here.
    void ReleaseInnerToReceiver() {
        CoTaskMemFree(records_);
        records_ = nullptr;
        count_ = 0;
    }

private:
    Record* records_;
    size_t count_;
};

// A zero-filled inner array of a record, allocated or raising AllocationFailure.
template <typename Record>
Record* AllocInner(size_t count) {
    Record* p = framework::AllocRecordArray<Record>(count);
    if (count > 0 && !p) throw AllocationFailure{};
    return p;
}

// Hands records out as (count, byte size, VARIANT). False when the array could not be built; the
// records then stay the owner's.
template <typename Record>
bool HandOut(RecordArray<Record>& records, int* piCount, int* piSize, VARIANT* pArray) {
    const size_t count = records.size();
    if (!framework::BuildRecords(records.span(), pArray)) return false;
    *piSize = static_cast<int>(count * sizeof(Record));
    *piCount = static_cast<int>(count);
    records.ReleaseInnerToReceiver();
    return true;
}

}  // namespace velmora::startup
