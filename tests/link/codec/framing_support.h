// Shared by the codec tests: feed bytes through a framer in chunks and collect what comes out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/codec/ensemble_codec.h"

namespace velmora::test {

struct Delivery {
    std::vector<uint8_t> bytes;
    bool IsStatus() const { return !bytes.empty() && bytes[0] == ENSEMBLE_STATUS_ID; }
    uint32_t Status() const { return ReadU32(bytes, 4); }
    uint32_t StatusNumber() const { return ReadU32(bytes, 8); }
};

// Feeds one chunk and drains the framer (calls with no bytes until nothing comes).
inline std::vector<Delivery> FeedChunk(CEnsembleCodec& codec, std::span<const uint8_t> chunk) {
    std::vector<Delivery> out;
    auto result = codec.VerifyData(chunk);
    while (!result.empty()) {
        out.push_back({{result.begin(), result.end()}});
        result = codec.VerifyData({});
    }
    return out;
}

// Feeds a whole byte stream in chunks whose sizes come from `nextSize` (at least 1).
inline std::vector<Delivery> FeedStream(CEnsembleCodec& codec, std::span<const uint8_t> stream,
                                        const std::function<size_t()>& nextSize) {
    std::vector<Delivery> out;
    size_t pos = 0;
    while (pos < stream.size()) {
        const size_t n = std::min(stream.size() - pos, std::max<size_t>(1, nextSize()));
        auto got = FeedChunk(codec, stream.subspan(pos, n));
        out.insert(out.end(), got.begin(), got.end());
        pos += n;
    }
    return out;
}

// An independent reference: every frame with a right length, checksum and layout, taken in order
// of position, the search going on behind each one found.
inline std::vector<std::vector<uint8_t>> ReferenceFrames(std::span<const uint8_t> data) {
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    while (i + 4 <= data.size()) {
        if (data[i] == 0x7F && data[i + 1] == 0x7F) {
            const size_t length = data[i + 2] | (data[i + 3] << 8);
            if (length + 2 < 0x4000 && i + length + 2 <= data.size() &&
                IsWellFormedFrame(data.subspan(i, length + 2))) {
                frames.emplace_back(data.begin() + static_cast<ptrdiff_t>(i),
                                    data.begin() + static_cast<ptrdiff_t>(i + length + 2));
                i += length + 2;
                continue;
            }
        }
        ++i;
    }
    return frames;
}

}  // namespace velmora::test
