// The stream framer fed in chunks of varying size, as a serial port delivers them: the first byte
// seeds the chunk sizes, and whether a chunk is drained before the next one is given (the rest of
// a chunk is read where it lies until then). Every ensemble that comes out must be a whole,
// well-formed frame, the same ensembles must come out as when the input arrives in one piece, and
// each must decode.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "link/codec/ensemble_codec.h"

namespace {

using velmora::CEnsembleCodec;

std::vector<std::vector<uint8_t>> Ensembles(std::span<const uint8_t> data, uint32_t seed) {
    CEnsembleCodec codec;
    std::vector<std::vector<uint8_t>> out;
    size_t pos = 0;
    uint32_t state = seed | 1;
    while (pos < data.size()) {
        state = state * 1103515245u + 12345u;
        const size_t n = seed == 0 ? data.size() - pos : std::min<size_t>(data.size() - pos, 1 + (state >> 16) % 1500);
        auto result = codec.VerifyData(data.subspan(pos, n));
        pos += n;
        // now and then the next chunk comes before this one is drained (all chunks stay valid)
        const bool drain = seed == 0 || pos >= data.size() || (state >> 8) % 4 != 0;
        bool first = true;
        while (!result.empty() && (drain || first)) {
            first = false;
            if (result[0] == velmora::ENSEMBLE_SYNC) {
                if (!velmora::IsWellFormedFrame(result)) std::abort();
                out.emplace_back(result.begin(), result.end());
            } else if (result.size() != sizeof(velmora::sENSEMBLESTATUS) || result[0] != velmora::ENSEMBLE_STATUS_ID) {
                std::abort();
            }
            if (drain) result = codec.VerifyData({});
        }
    }
    return out;
}

void DecodeAll(CEnsembleCodec& codec) {
    const auto heap = velmora::HeapAllocator();
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 44u, 45u}) {
        void* record = nullptr;
        uint32_t size = 0;
        if (codec.GetData(kind, heap, &record, &size) == velmora::CodecResult::Ok)
            velmora::FreeRecord(kind, record, heap);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    const auto whole = Ensembles(bytes, 0);
    const auto chunked = Ensembles(bytes, data[0] + 1u);
    if (whole != chunked) std::abort();
    CEnsembleCodec codec;
    for (const auto& e : whole) {
        if (codec.SetData(e) != velmora::CodecResult::Ok) std::abort();
        DecodeAll(codec);
    }
    return 0;
}
