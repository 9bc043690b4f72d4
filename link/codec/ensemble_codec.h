// The ensemble codec: one ensemble buffer with its framer, the block views of the loaded ensemble,
// and the decoders that turn it into the fixed records. Plain C++; the COM class wraps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/codec/codec_types.h"
#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_framer.h"

namespace velmora {

// Where records and their arrays are allocated (the COM task allocator at the interface).
struct RecordAllocator {
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
};
RecordAllocator HeapAllocator();

enum class CodecResult {
    Ok,
    Fail,              // nothing to decode, block missing or too small, kind not served
    Unexpected,        // input that is neither an ensemble nor a status record
    InvalidArgument,   // an index or a size that does not fit the ensemble
    ChecksumStatus,    // a status record was given instead of an ensemble
    MissingStatus,
    TooSmallStatus,
};

// Frees a record of the given kind together with the arrays it points to.
void FreeRecord(uint32_t kind, void* record, const RecordAllocator& allocator);

// Seconds since 1970-01-01 of an instrument clock (two-digit year: below 90 is 20xx).
double EnsembleClockSeconds(const SEnsembleTime& time);
// The instrument clock of a time in seconds since 1970-01-01 (the year in two digits, hundredths
// rounded): the inverse of EnsembleClockSeconds for the years 1990 to 2089.
SEnsembleTime EnsembleClockAt(double seconds);

class CEnsembleCodec {
public:
    CEnsembleCodec() = default;
    CEnsembleCodec(const CEnsembleCodec&) = delete;
    CEnsembleCodec& operator=(const CEnsembleCodec&) = delete;

    void Initialize() { framer_.Reset(); }
    std::span<const uint8_t> VerifyData(std::span<const uint8_t> input) { return framer_.Feed(input); }
    // The caller lets its last chunk go before VerifyData gave nothing back (CEnsembleFramer::KeepRest).
    void KeepRest() { framer_.KeepRest(); }

    CodecResult SetData(std::span<const uint8_t> message);
    // On success *record holds the record (arrays in separate blocks) and *size its reported size.
    CodecResult GetData(uint32_t kind, const RecordAllocator& allocator, void** record, uint32_t* size);
    // flags 0: the four velocities of a cell (32 bytes); 1 and 2: copies of the station blocks.
    CodecResult GetDataPerIndex(uint32_t index, uint32_t flags, const RecordAllocator& allocator, void** block,
                                uint32_t* size);
    CodecResult SetDataPerIndex(uint32_t index, std::span<const uint8_t> data, uint32_t flags);
    uint32_t GetSize() const { return buffer_.Size(); }
    double GetExpectedSigma(uint32_t pings);

    const CEnsembleBuffer& Buffer() const { return buffer_; }
    const CEnsembleFramer& Framer() const { return framer_; }

private:
    // The blocks of the loaded ensemble, looked up once per ensemble.
    struct Views {
        uint32_t generation = ~0u;
        CEnsembleBuffer::Block fixed, variable, velocity, correlation, echo, bottomTrack, aux, stationShort, station;
    };
    const Views& TakeViews();
    bool Decodable() const;

    CEnsembleBuffer buffer_;
    CEnsembleFramer framer_{buffer_};
    Views views_;
};

}  // namespace velmora
