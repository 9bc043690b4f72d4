#include "link/codec/avg_writer.h"

#include <algorithm>
#include <cstring>

#include "link/codec/ensemble_buffer.h"
#include "platform/text/text.h"

namespace velmora {

namespace {

constexpr size_t kLineUnits = 1024;

float F32(std::span<const uint8_t> record, size_t offset) {
    const uint32_t bits = ReadU32(record, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A zero-terminated UTF-16 field that may fill its whole width.
std::u16string Text(std::span<const uint8_t> record, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = ReadU16(record, offset + 2 * i);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::string Finish(std::u16string line) {
    if (line.size() > kLineUnits - 1) line.resize(kLineUnits - 1);
    return text::ToUtf8(line);
}

}  // namespace

void CAvgLineWriter::SetData(std::span<const uint8_t> bytes) {
    auto& target = headerPending_ ? header_ : data_;
    std::memcpy(target.data(), bytes.data(), std::min(bytes.size(), target.size()));
}

std::string CAvgLineWriter::NextLine() {
    if (headerPending_) {
        headerPending_ = false;
        return HeaderLine();
    }
    return DataLine();
}

std::string CAvgLineWriter::HeaderLine() const {
    using namespace avg_header;
    const std::span<const uint8_t> h(header_);
    const uint16_t cellLength = ReadU16(h, kCellLength);
    const uint16_t firstCell = ReadU16(h, kFirstCell);
    const uint16_t lastCell = ReadU16(h, kLastCell);
    const uint16_t dist = ReadU16(h, kDistCell1);
    const float cellMetres = static_cast<float>(cellLength * 0.01);
    const float scaledCount = static_cast<float>(ReadU16(h, kCount)) * F32(h, kFactor);
    const float firstRange = static_cast<float>(((firstCell - 1) * cellLength + dist) * 0.01);
    const float lastRange = static_cast<float>(((lastCell - 1) * cellLength + dist) * 0.01);
    return Finish(text::Format(
        u"$ADCPH,%s,%04d,%04.2f,%s,%s,%04.2f,%04d,%.02f,%04d,%04d,%04.2f,%04.2f,%5.3f,%5.3f,%5.3f,%5.3f,%5.3f,%5.3f\r\n",
        Text(h, kText1, kText1Chars), ReadU16(h, kInteger1), F32(h, kValue1), Text(h, kText2, kShortTextChars),
        Text(h, kText3, kShortTextChars), cellMetres, ReadU16(h, kInteger2), scaledCount, firstCell, lastCell,
        firstRange, lastRange, F32(h, kValues2To7), F32(h, kValues2To7 + 4), F32(h, kValues2To7 + 8),
        F32(h, kValues2To7 + 12), F32(h, kValues2To7 + 16), F32(h, kValues2To7 + 20)));
}

std::string CAvgLineWriter::DataLine() const {
    using namespace avg_data;
    const std::span<const uint8_t> d(data_);
    const int halfCell = ReadU16(header_, avg_header::kCellLength) / 2;
    const uint16_t topDistance = ReadU16(d, kTopDistance);
    const uint16_t bottomDistance = ReadU16(d, kBottomDistance);
    const float top = topDistance ? static_cast<float>((topDistance + halfCell) * 0.01) : 0.0f;
    const float bottom = bottomDistance ? static_cast<float>((bottomDistance - halfCell) * 0.01) : 0.0f;
    const float thickness = topDistance && bottomDistance ? bottom - top : 0.0f;
    return Finish(text::Format(
        u"$HADCP,%06d,%s,%04.2f,%04.2f,%03.2f,%04.2f,%05.3f,%05.3f,%05.3f,%05.3lf,%04.2f,%04.2f,%04.2f\r\n",
        ReadI32(d, kRecordNumber), Text(d, kText, kTextChars), F32(d, kValueA), F32(d, kValueB), F32(d, kValueC),
        F32(d, kValueD), F32(d, kValuesEToH), F32(d, kValuesEToH + 4), F32(d, kValuesEToH + 8),
        F32(d, kValuesEToH + 12), top, bottom, thickness));
}

}  // namespace velmora
