// Every GetData kind, the per-index operations and the expected sigma on an arbitrary ensemble:
// the input gets the sync bytes and a length that matches its size, so that it reaches the decoders
// whenever its offset table holds together.
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/codec/ensemble_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    if (size < 1) return 0;
    const uint32_t index = data[0];
    std::vector<uint8_t> frame(data + 1, data + size);
    if (frame.size() >= kMinFrameLength + 2 && frame.size() <= 0xFFFF) {
        frame[0] = frame[1] = ENSEMBLE_SYNC;
        WriteU16(frame, 2, static_cast<uint16_t>(frame.size() - 2));
    }
    CEnsembleCodec codec;
    codec.SetData(frame);
    const auto heap = HeapAllocator();
    auto decodeAll = [&] {
        for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 44u, 45u}) {
            void* record = nullptr;
            uint32_t recordSize = 0;
            if (codec.GetData(kind, heap, &record, &recordSize) == CodecResult::Ok) FreeRecord(kind, record, heap);
        }
        for (uint32_t flags : {0u, 1u, 2u, 3u}) {
            void* block = nullptr;
            uint32_t blockSize = 0;
            if (codec.GetDataPerIndex(index, flags, heap, &block, &blockSize) == CodecResult::Ok) heap.release(block);
        }
        (void)codec.GetExpectedSigma(index);
    };
    decodeAll();
    // write into the ensemble and decode again
    std::vector<uint8_t> values(74, 0);
    std::memcpy(values.data(), data + 1, std::min<size_t>(size - 1, values.size()));
    codec.SetDataPerIndex(index, values, 0);
    codec.SetDataPerIndex(index, values, 2);
    codec.SetDataPerIndex(index, {values.data(), 34}, 1);
    decodeAll();
    return 0;
}
