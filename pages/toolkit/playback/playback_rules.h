// The playback page's small rules as plain functions: the names it derives from a raw file's path,
// axis rounding, the coefficient of variation, the ruler's range, the thinning of long series,
// band colours, the history rows' time texts and the edge estimate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

// The coefficient of variation of the samples in percent, the same for a live station and its
// replay; -32768 (by its whole part) marks a sample that does not count. 0 with fewer than 2
// samples or no valid one; no value when the valid samples' mean is 0 (water flowing back and
// forth at the station).
std::optional<double> SampleCoefficientOfVariation(std::span<const double> samples);

// The coefficient of variation an edge's row carries, the same live and in a replay: its
// vertical's, none (-32768) when the vertical has none, and 0 for an edge without velocity.
double EdgeCoefficientOfVariation(double edgeVelocity, double stationCV);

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

// The area of an edge strip of this width and depth. The edge-type codes are those of the
// section-by-section settings (the moving-boat application numbers its edge shapes differently):
// 0 USGS/ISO (width x depth), 1 triangle (half of it), 2 square (width x depth), any other code the
// coefficient rule (c + sqrt(c)) x width x depth x 0.5325 with the slope coefficient c.
double EdgeArea(int type, double width, double depth, double coefficient);

// The estimate of the unmeasured strip between an edge of water and the vertical next to it, the
// same for the live measurement and its replay. Whatever its shape, the strip reaches half the way
// from the edge to the vertical: the vertical's own section takes the other half, so the edges'
// and the verticals' widths share the section between the two edges without gap or overlap.
struct EdgeInput {
    int type = 0;                  // the edge shape code of the section-by-section settings
    double edgeDistance = 0.0;     // m from the initial point
    double stationDistance = 0.0;  // the vertical next to the edge
    double depth = 0.0;
    double velocityCorrection = 0.0;
    double flowAngleDegrees = 0.0;
    double slopeCoefficient = 0.0;
    double stationVelocity = 0.0;  // the vertical's mean velocity; -32768.0: none
};
struct EdgeEstimate {
    double width = 0.0;
    double area = 0.0;
    double velocity = 0.0;   // 0 without the vertical's velocity
    double discharge = 0.0;  // 0 without the vertical's velocity
    double angleFactor = 1.0;  // cosine of the edge's flow angle
    bool hasVelocity = false;
};
EdgeEstimate EstimateEdge(const EdgeInput& in);

}  // namespace velmora::pages
