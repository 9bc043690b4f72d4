// The averaged-data writer: binary records of averaged results become text lines, one "$ADCPH"
// header line first and then one "$HADCP" line per data record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace velmora {

inline constexpr size_t kAvgRecordSize = 658;

// Field offsets of the two input records (packed, little-endian; texts zero-terminated UTF-16).
namespace avg_header {
inline constexpr size_t kText1 = 0, kText1Chars = 255;
inline constexpr size_t kText2 = 510, kText3 = 560, kShortTextChars = 25;
inline constexpr size_t kInteger1 = 610, kCellLength = 612, kInteger2 = 614, kCount = 616;
inline constexpr size_t kFirstCell = 618, kLastCell = 620, kDistCell1 = 622;
inline constexpr size_t kValue1 = 626, kValues2To7 = 630, kFactor = 654;
}  // namespace avg_header
namespace avg_data {
inline constexpr size_t kRecordNumber = 0, kText = 4, kTextChars = 25;
inline constexpr size_t kValueB = 54, kValueA = 58, kValueC = 62, kValueD = 66, kValuesEToH = 70;
inline constexpr size_t kTopDistance = 86, kBottomDistance = 88;
}  // namespace avg_data

class CAvgLineWriter {
public:
    // Starts over: the next line is a header line.
    void Initialize() { headerPending_ = true; }
    // Copies the bytes (at most a record's size) into the header record while the header is
    // pending, else into the data record.
    void SetData(std::span<const uint8_t> bytes);
    // The next line in UTF-8, ending with CR LF (no terminating zero).
    std::string NextLine();

private:
    std::string HeaderLine() const;
    std::string DataLine() const;

    bool headerPending_ = true;
    std::array<uint8_t, kAvgRecordSize> header_{};
    std::array<uint8_t, kAvgRecordSize> data_{};
};

}  // namespace velmora
