// Fuzz target for the compass module's frame parser and reply decoders: bytes as they come from
// the serial line, and the same bytes wrapped as the payload of a frame with a correct CRC so that
// the item decoders see them too.
#include "link/compass/kcm_protocol.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace velmora::compass;

namespace {

void DecodeStream(std::span<const uint8_t> bytes, size_t capacity) {
    std::array<uint8_t, sizeof(S_KCM_CAL_DATA)> output{};
    const auto out = std::span(output).first(std::min(capacity, output.size()));
    while (!bytes.empty()) {
        uint32_t length = 0, trailing = 0;
        int32_t status = 0;
        CKcmProtocol::KcmParseFrame(bytes, length, status, trailing);
        if (status == KCM_STATUS_OK && (length < KCM_MIN_FRAME || length > bytes.size() || trailing != bytes.size() - length))
            std::abort();
        uint32_t size = 0;
        const int32_t type = CKcmProtocol::KcmDecodeReply(bytes, out, size);
        if (size > out.size() && type != KCM_FRM_ACK) std::abort();
        // An accepted frame is skipped whole, anything else one byte at a time.
        bytes = bytes.subspan(status == KCM_STATUS_OK ? length : 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const size_t capacity = size == 0 ? 0 : size_t(data[0]) * 2;
    DecodeStream(input, capacity);
    DecodeStream(input, sizeof(S_KCM_CAL_DATA));

    // The input as a reply of each type that carries items, with a valid frame around it.
    if (size <= KCM_MAX_PAYLOAD) {
        std::array<uint8_t, KCM_MAX_FRAME> frame{};
        for (uint8_t type : {KCM_FRM_RSP_PN_FW_SN, KCM_FRM_RSP_DATA_ELEMENTS, KCM_FRM_RSP_CAL_DATA}) {
            const uint32_t length = CKcmProtocol::KcmWriteFrame(type, data, uint32_t(size), frame);
            if (length != size + KCM_FRAME_OVERHEAD) std::abort();
            DecodeStream(std::span(frame).first(length), sizeof(S_KCM_CAL_DATA));
        }
    }

    // The input as a request 3, read on the module's side.
    if (size <= KCM_MAX_PAYLOAD) {
        std::array<uint8_t, KCM_MAX_FRAME> frame{};
        const uint32_t length = CKcmProtocol::KcmWriteFrame(KCM_FRM_SET_DATA_ELEMENTS, data, uint32_t(size), frame);
        S_KCM_ELEMENT_SELECTION selection{};
        CKcmProtocol::KcmDecodeElementSelection(std::span(frame).first(length), selection);
    }

    // Replies built from arbitrary records are valid frames of their type.
    if (size >= sizeof(S_KCM_CAL_DATA)) {
        std::array<uint8_t, KCM_MAX_FRAME> frame{};
        for (uint8_t type : {KCM_FRM_RSP_PN_FW_SN, KCM_FRM_RSP_DATA_ELEMENTS, KCM_FRM_RSP_CAL_DATA}) {
            const uint32_t length = CKcmProtocol::KcmBuildReply(type, input, frame);
            uint32_t parsed = 0, trailing = 0;
            int32_t status = 0;
            if (length == 0 || CKcmProtocol::KcmParseFrame(std::span(frame).first(length), parsed, status, trailing) != type)
                std::abort();
        }
    }

    // Requests built from arbitrary records are always valid frames.
    if (size >= sizeof(S_KCM_CAL_DATA)) {
        std::array<uint8_t, KCM_MAX_FRAME> frame{};
        for (uint8_t type : {KCM_FRM_SET_DATA_ELEMENTS, KCM_FRM_SET_CAL_DATA}) {
            uint32_t length = 0, pause = 0;
            if (CKcmProtocol::KcmBuildRequest(type, input, frame, length, pause) == 0) continue;
            uint32_t parsed = 0, trailing = 0;
            int32_t status = 0;
            if (CKcmProtocol::KcmParseFrame(std::span(frame).first(length), parsed, status, trailing) != type ||
                parsed != length)
                std::abort();
        }
    }
    return 0;
}
