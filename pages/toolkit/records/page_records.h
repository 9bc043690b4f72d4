// The records the pages and their owner controls pass to one another as bytes: display units, the
// controls' configuration, a row of the measurement history and a graph's axis settings. Packed,
// little-endian, with their sizes and the offsets other code relies on checked here. Texts are
// fixed arrays of UTF-16 characters, zero-terminated. Values are metric.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "page records are little-endian images");

#pragma pack(push, 1)

// --- Display units ("Change Units", size 672) ------------------------------------------------

// One display unit: shown value = metric value x Factor.
struct S_UNIT {
    char16_t Name[25];          // long name for captions and dialogs
    char16_t Abbreviation[25];  // beside values and in captions
    double Factor;
    uint32_t Reserved;          // always 0
};
static_assert(sizeof(S_UNIT) == 112);
static_assert(offsetof(S_UNIT, Abbreviation) == 50);
static_assert(offsetof(S_UNIT, Factor) == 100);
static_assert(offsetof(S_UNIT, Reserved) == 108);

// The entries of S_UNITS, in this order.
enum eUNIT_INDEX : uint32_t { eUNIT_LENGTH = 0, eUNIT_VELOCITY, eUNIT_DISCHARGE, eUNIT_TEMPERATURE, eUNIT_TIME,
                              eUNIT_ANGLE, eUNIT_COUNT };

struct S_UNITS {
    S_UNIT Units[eUNIT_COUNT];
};
static_assert(sizeof(S_UNITS) == 672);
static_assert(offsetof(S_UNITS, Units[eUNIT_DISCHARGE].Factor) == 2 * 112 + 100);

// --- The controls' configuration ("Configure", GetConfiguration; 2052 bytes) -------------------

struct S_TABCTRL_CONFIG {
    char16_t PortBehavior[255];          // behaviour name of the instrument port
    char16_t FilePortBehavior[255];      // behaviour name of the raw-data file port
    char16_t PlaybackPortBehavior[255];  // behaviour name of the playback file port
    uint32_t Averaging;                  // ensembles the pages average
    uint32_t SIUnits;                    // non-zero: SI units; zero: English units
    char16_t LastConfigPath[255];        // the measurement configuration file in use
    uint32_t LostEnsembleLimit;          // the reception watchdog's limit
};
static_assert(sizeof(S_TABCTRL_CONFIG) == 2052);
static_assert(offsetof(S_TABCTRL_CONFIG, FilePortBehavior) == 510);
static_assert(offsetof(S_TABCTRL_CONFIG, PlaybackPortBehavior) == 1020);
static_assert(offsetof(S_TABCTRL_CONFIG, Averaging) == 1530);
static_assert(offsetof(S_TABCTRL_CONFIG, SIUnits) == 1534);
static_assert(offsetof(S_TABCTRL_CONFIG, LastConfigPath) == 1538);
static_assert(offsetof(S_TABCTRL_CONFIG, LostEnsembleLimit) == 2048);

// --- A row of the measurement history ("UpdateHistory", 1996 bytes) ---------------------------
// One finished transect or one measured station. Writers clear the whole record first, so the
// reserved bytes and every field a kind of row does not use are 0. -32768.0 marks "no value".

struct S_HISTORY_RECORD {
    char16_t Name[260];         // transect number ("002") or station number ("%03d")
    char16_t RawDataFile[260];  // full path of the raw data file
    char16_t ConfigFile[260];   // full path of the measurement configuration file
    char16_t StartTime[25];     // "%02d/%02d/%02d %02d:%02d:%02d": month, day, year, hour, minute, second
    char16_t EndTime[25];
    uint8_t Reserved1[20];
    double TopQ;
    double BottomQ;
    double LeftQ;
    double RightQ;
    double MeasuredQ;  // between the edges (transect), the station's discharge (station)
    uint8_t Reserved2[8];
    double TotalQ;
    double LeftDistance;   // edge distance (transect), near section boundary (station)
    double RightDistance;  // edge distance (transect), far section boundary (station)
    double RiverWidth;
    double DistanceTraveled;  // made good (transect), from the initial point (station)
    double TimeTraveled;      // seconds
    double AvgVelocity;
    double TotalArea;
    double MaxWaterSpeed;
    double MaxDepth;
    uint8_t Reserved3[16];
    double TransducerDepth;  // station rows
    uint8_t Reserved4[40];
    double StationWidth;   // station rows
    double VelocityCV;     // station rows, percent
    double FlowAngleCF;    // station rows: cosine of the flow angle
    double FlowDirStdDev;  // the result's flow direction spread
    uint32_t Use;          // 1: the row takes part in the comparison
    uint8_t Reserved5[4];
    uint32_t TotalEnsembles;
    uint32_t LostEnsembles;
    uint32_t BadEnsembles;
    int32_t PercentGoodBins;
    uint8_t Reserved6[4];
    uint32_t BinSize;  // centimetres
    uint8_t Reserved7[56];
    uint32_t BeginLeft;  // 1: started at the left bank
};
static_assert(sizeof(S_HISTORY_RECORD) == 1996);
static_assert(offsetof(S_HISTORY_RECORD, RawDataFile) == 520);
static_assert(offsetof(S_HISTORY_RECORD, ConfigFile) == 1040);
static_assert(offsetof(S_HISTORY_RECORD, StartTime) == 1560);
static_assert(offsetof(S_HISTORY_RECORD, EndTime) == 1610);
static_assert(offsetof(S_HISTORY_RECORD, TopQ) == 1680);
static_assert(offsetof(S_HISTORY_RECORD, BottomQ) == 1688);
static_assert(offsetof(S_HISTORY_RECORD, LeftQ) == 1696);
static_assert(offsetof(S_HISTORY_RECORD, RightQ) == 1704);
static_assert(offsetof(S_HISTORY_RECORD, MeasuredQ) == 1712);
static_assert(offsetof(S_HISTORY_RECORD, TotalQ) == 1728);
static_assert(offsetof(S_HISTORY_RECORD, LeftDistance) == 1736);
static_assert(offsetof(S_HISTORY_RECORD, RightDistance) == 1744);
static_assert(offsetof(S_HISTORY_RECORD, RiverWidth) == 1752);
static_assert(offsetof(S_HISTORY_RECORD, DistanceTraveled) == 1760);
static_assert(offsetof(S_HISTORY_RECORD, TimeTraveled) == 1768);
static_assert(offsetof(S_HISTORY_RECORD, AvgVelocity) == 1776);
static_assert(offsetof(S_HISTORY_RECORD, TotalArea) == 1784);
static_assert(offsetof(S_HISTORY_RECORD, MaxWaterSpeed) == 1792);
static_assert(offsetof(S_HISTORY_RECORD, MaxDepth) == 1800);
static_assert(offsetof(S_HISTORY_RECORD, TransducerDepth) == 1824);
static_assert(offsetof(S_HISTORY_RECORD, StationWidth) == 1872);
static_assert(offsetof(S_HISTORY_RECORD, VelocityCV) == 1880);
static_assert(offsetof(S_HISTORY_RECORD, FlowAngleCF) == 1888);
static_assert(offsetof(S_HISTORY_RECORD, FlowDirStdDev) == 1896);
static_assert(offsetof(S_HISTORY_RECORD, Use) == 1904);
static_assert(offsetof(S_HISTORY_RECORD, TotalEnsembles) == 1912);
static_assert(offsetof(S_HISTORY_RECORD, LostEnsembles) == 1916);
static_assert(offsetof(S_HISTORY_RECORD, BadEnsembles) == 1920);
static_assert(offsetof(S_HISTORY_RECORD, PercentGoodBins) == 1924);
static_assert(offsetof(S_HISTORY_RECORD, BinSize) == 1932);
static_assert(offsetof(S_HISTORY_RECORD, BeginLeft) == 1992);

// --- One graph's axis settings (96 bytes) ------------------------------------------------------

enum eGRAPH_AXIS : uint32_t { eAXIS_X = 0, eAXIS_LEFT_Y, eAXIS_RIGHT_Y, eAXIS_SPARE, eAXIS_COUNT };

struct S_GRAPH_AXES {
    double m_dMin[eAXIS_COUNT];        // lower ends, metric
    double m_dMax[eAXIS_COUNT];        // upper ends, metric
    uint32_t m_lTicks[eAXIS_COUNT];    // tick counts
    uint32_t m_lDecimals[eAXIS_COUNT]; // decimals of the tick labels
};
static_assert(sizeof(S_GRAPH_AXES) == 96);
static_assert(offsetof(S_GRAPH_AXES, m_dMax) == 32);
static_assert(offsetof(S_GRAPH_AXES, m_lTicks) == 64);
static_assert(offsetof(S_GRAPH_AXES, m_lDecimals) == 80);

#pragma pack(pop)

namespace velmora::pages {
// "No value" in a record's or a page's value field: means leave it out, value boxes show "BAD",
// graphs break their line at it.
inline constexpr double kNoValue = -32768.0;
}  // namespace velmora::pages

// Copies text into a fixed text field, cut to leave room for the terminator; the rest is zeroed.
template <size_t N>
void SetRecordText(char16_t (&field)[N], std::u16string_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + N, u'\0');
}

// A fixed text field up to its terminator (all of it when it has none).
template <size_t N>
std::u16string_view RecordText(const char16_t (&field)[N]) {
    return std::u16string_view(field, std::find(field, field + N, u'\0') - field);
}

// The built-in units every page starts with: metric names and abbreviations, factor 1.0.
inline S_UNITS* InitDefaultUnits(S_UNITS* record) {
    struct Entry {
        std::u16string_view name, abbreviation;
    };
    static constexpr Entry kBuiltIn[eUNIT_COUNT] = {
        {u"Meter", u"m"},
        {u"Meter per Second", u"m/s"},
        {u"Meter\u00B3 per Second", u"m\u00B3/s"},
        {u"Celcius", u"\u00B0C"},
        {u"Seconds", u"s"},
        {u"Degrees", u"\u00B0"},
    };
    for (uint32_t i = 0; i < eUNIT_COUNT; ++i) {
        S_UNIT& unit = record->Units[i];
        SetRecordText(unit.Name, kBuiltIn[i].name);
        SetRecordText(unit.Abbreviation, kBuiltIn[i].abbreviation);
        unit.Factor = 1.0;
        unit.Reserved = 0;
    }
    return record;
}
