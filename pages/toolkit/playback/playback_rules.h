// The playback page's small rules as plain functions: the names it derives from a raw file's path,
// axis rounding, the ruler's range, the thinning of long series, band colours and the history rows'
// time texts. The section arithmetic a replay shares with the live measurement (the edge estimate,
// the coefficient of variation) is discharge/section's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/include/port.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/records/history_row.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/clock/clock.h"

namespace velmora::pages {

// The configuration file recorded beside a raw file: the file name up to one character before its
// first ".", then "w.xml", in the raw file's folder ("\Data.old\004r.000" gives
// "\Data.old\004w.xml"). Only the file name is cut: a "." in a folder name plays no part.
std::u16string ConfigPathOf(std::u16string_view rawPath);
// The insert-station copy of a raw file: every "r.000" of the path replaced by "_TempIns_r.000".
std::u16string InsertFilePathOf(std::u16string_view rawPath);
// The name of a replayed transect's history row: the three characters of the file name that start
// four characters before its first "." ("\Data.old\004r.000" gives "004"), fewer when the name
// ends sooner.
std::u16string ReplayedTransectName(std::u16string_view rawPath);

// What the check of a raw file before a replay shows while it reads the file: its name, and how much
// of its size it has been through ("Checking 001r.000 for ensembles..." and "37 % of 2.0 GB read").
std::u16string FileCheckStatus(std::u16string_view fileName, uint64_t examined, uint64_t size);

// The longest path the file port's record holds.
inline constexpr size_t kMaxReplayPath = kFilePortPathLength - 1;
// The file port's record for replaying a file (the path must fit: kMaxReplayPath characters; a
// longer one gives a record without a path, never a cut one).
S_FILE_PORT_CONFIG FilePortRecord(std::u16string_view path);

// Moves an axis limit. Whole numbers: up to the next even whole number at or above the value, or
// down to the even one at or below it, never below 0. Otherwise by a tenth when the first
// decimal is odd.
double RoundAxisLimit(double value, bool up, bool whole);

// The ruler's range for n results: a page of n / 10 (rounded up) and a maximum of page + n - 1,
// so that the thumb's last position is the last result.
struct RulerRange {
    int32_t max = 0;
    uint32_t page = 0;
};
RulerRange RulerRangeFor(uint32_t results);

// Every how many stored results a moving-boat graph plots a point: at most about one point per
// two pixels of the plot's width.
uint32_t ThinningStep(uint32_t results, int plotWidth);

// The colour of a graph's band under the plot for a good-bin count.
uint32_t BandColour(uint16_t goodBins);

// HistoryTime's time moved on by whole seconds as a calendar time (a year below 1999 counts as
// 2000 + year), the year shown modulo 100; a time that is no calendar time shows 00/00/00
// -1:-1:-1.
std::u16string ShiftedHistoryTime(const SYSTEMTIME& time, double seconds);

// A value's whole part (toward zero); 0 for a value no 64-bit whole number holds.
int64_t WholeNumber(double value);

// The width the section rows carry: right - left in single precision, made a positive whole number.
double WholeNumberSpan(float left, float right);

}  // namespace velmora::pages
