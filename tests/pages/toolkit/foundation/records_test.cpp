// The page records as bytes: a history row written field by field at its offsets reads back
// through the record, records pass through a byte copy unchanged, and the built-in units.
#include "pages/toolkit/records/page_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutText(std::vector<uint8_t>& bytes, size_t offset, std::u16string_view text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size() * sizeof(char16_t));
}

TEST(HistoryRecord, ARowWrittenByOffsetsReadsBackByField) {
    // A station row as a replay writes it: 1996 zero bytes, then the fields at their offsets.
    std::vector<uint8_t> bytes(1996, 0);
    PutText(bytes, 0, u"003");
    PutText(bytes, 520, u"\\My Documents\\River\\001r.000");
    PutText(bytes, 1040, u"\\My Documents\\River\\001w.xml");
    PutText(bytes, 1560, u"03/15/09 10:04:55");
    PutText(bytes, 1610, u"03/15/09 10:06:40");
    const std::pair<size_t, double> doubles[] = {
        {1680, 0.11}, {1688, 0.12}, {1696, 0.13}, {1704, 0.14}, {1712, 1.25}, {1728, 1.5},  {1736, 2.0},
        {1744, 4.0},  {1752, 18.0}, {1760, 3.0},  {1768, 95.0}, {1776, 0.42}, {1784, 1.1}, {1792, 0.9},
        {1800, 1.8},  {1824, 99.999}, {1872, 2.0}, {1880, 7.5}, {1888, 0.98}, {1896, 4.2}};
    for (const auto& [offset, value] : doubles) Put(bytes, offset, value);
    const std::pair<size_t, uint32_t> words[] = {{1904, 1}, {1912, 120}, {1916, 2}, {1920, 3}, {1932, 25}, {1992, 1}};
    for (const auto& [offset, value] : words) Put(bytes, offset, value);
    Put(bytes, 1924, int32_t{-5});

    S_HISTORY_RECORD row;
    std::memcpy(&row, bytes.data(), sizeof row);
    EXPECT_EQ(RecordText(row.Name), u"003");
    EXPECT_EQ(RecordText(row.RawDataFile), u"\\My Documents\\River\\001r.000");
    EXPECT_EQ(RecordText(row.ConfigFile), u"\\My Documents\\River\\001w.xml");
    EXPECT_EQ(RecordText(row.StartTime), u"03/15/09 10:04:55");
    EXPECT_EQ(RecordText(row.EndTime), u"03/15/09 10:06:40");
    const double fields[] = {row.TopQ,         row.BottomQ,          row.LeftQ,        row.RightQ,      row.MeasuredQ,
                             row.TotalQ,       row.LeftDistance,     row.RightDistance, row.RiverWidth, row.DistanceTraveled,
                             row.TimeTraveled, row.AvgVelocity,      row.TotalArea,    row.MaxWaterSpeed, row.MaxDepth,
                             row.TransducerDepth, row.StationWidth, row.VelocityCV,   row.FlowAngleCF, row.FlowDirStdDev};
    for (size_t i = 0; i < std::size(doubles); ++i) EXPECT_EQ(fields[i], doubles[i].second) << doubles[i].first;
    EXPECT_EQ(uint32_t{row.Use}, 1u);
    EXPECT_EQ(uint32_t{row.TotalEnsembles}, 120u);
    EXPECT_EQ(uint32_t{row.LostEnsembles}, 2u);
    EXPECT_EQ(uint32_t{row.BadEnsembles}, 3u);
    EXPECT_EQ(int32_t{row.PercentGoodBins}, -5);
    EXPECT_EQ(uint32_t{row.BinSize}, 25u);
    EXPECT_EQ(uint32_t{row.BeginLeft}, 1u);

    // Back to bytes: nothing moved, the reserved bytes stay zero.
    std::vector<uint8_t> again(sizeof row);
    std::memcpy(again.data(), &row, sizeof row);
    EXPECT_EQ(again, bytes);
}

TEST(PageRecords, TextsAreCutToLeaveTheTerminator) {
    S_UNIT unit{};
    SetRecordText(unit.Name, u"A name far longer than the twenty-five characters of the field");
    EXPECT_EQ(RecordText(unit.Name).size(), 24u);
    EXPECT_EQ(unit.Name[24], u'\0');
    SetRecordText(unit.Name, u"ft");
    EXPECT_EQ(RecordText(unit.Name), u"ft");
    EXPECT_EQ(unit.Name[3], u'\0');  // what the longer text left behind is cleared
}

TEST(PageRecords, EveryPageStartsWithTheBuiltInMetricUnits) {
    S_UNITS units;
    std::memset(&units, 0xAB, sizeof units);
    InitDefaultUnits(&units);
    const char16_t* abbreviations[] = {u"m", u"m/s", u"m\u00B3/s", u"\u00B0C", u"s", u"\u00B0"};
    for (uint32_t i = 0; i < eUNIT_COUNT; ++i) {
        EXPECT_EQ(RecordText(units.Units[i].Abbreviation), abbreviations[i]) << i;
        // Fields of packed records are read by value: a reference to one may be misaligned.
        EXPECT_EQ(double{units.Units[i].Factor}, 1.0) << i;
        EXPECT_EQ(uint32_t{units.Units[i].Reserved}, 0u) << i;
    }
    EXPECT_EQ(RecordText(units.Units[eUNIT_DISCHARGE].Name), u"Meter\u00B3 per Second");
    EXPECT_EQ(RecordText(units.Units[eUNIT_TEMPERATURE].Name), u"Celcius");
}

}  // namespace
