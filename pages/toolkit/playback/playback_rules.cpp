#include "pages/toolkit/playback/playback_rules.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"

namespace velmora::pages {

namespace {

constexpr std::u16string_view kRawSuffix = u"r.000";
constexpr std::u16string_view kInsertSuffix = u"_TempIns_r.000";
// The file port's open mode for reading, and the size at which a recorded series continues.
constexpr uint32_t kReadMode = 97;
constexpr uint32_t kSeriesFileSize = 104857600;

}  // namespace

std::u16string FileCheckStatus(std::u16string_view fileName, uint64_t examined, uint64_t size) {
    const std::u16string checking = text::Format(u"Checking %s for ensembles...", fileName);
    if (size == 0) return checking;
    const auto percent = static_cast<int>(std::min<uint64_t>(examined, size) * 100 / size);
    constexpr double kMiB = 1024.0 * 1024.0, kGiB = kMiB * 1024.0;
    const double s = static_cast<double>(size);
    const std::u16string amount = s >= kGiB ? text::Format(u"%.1f GB", s / kGiB)
                                  : s >= kMiB ? text::Format(u"%.1f MB", s / kMiB)
                                              : text::Format(u"%u KB", static_cast<unsigned>((size + 1023) / 1024));
    return text::Format(u"%s\n%d %% of %s read", checking, percent, amount);
}

std::u16string ConfigPathOf(std::u16string_view rawPath) {
    const std::u16string_view name = FileNameOf(rawPath);
    const std::u16string_view folderPart = rawPath.substr(0, rawPath.size() - name.size());
    const size_t dot = std::min(name.find(u'.'), name.size());
    std::u16string path(folderPart);
    path += name.substr(0, dot > 0 ? dot - 1 : 0);
    path += u"w.xml";
    return path;
}

std::u16string InsertFilePathOf(std::u16string_view rawPath) {
    std::u16string path;
    size_t from = 0;
    for (size_t at = rawPath.find(kRawSuffix); at != std::u16string_view::npos; at = rawPath.find(kRawSuffix, from)) {
        path += rawPath.substr(from, at - from);
        path += kInsertSuffix;
        from = at + kRawSuffix.size();
    }
    path += rawPath.substr(from);
    return path;
}

std::u16string ReplayedTransectName(std::u16string_view rawPath) {
    const std::u16string_view name = FileNameOf(rawPath);
    const size_t dot = std::min(name.find(u'.'), name.size());
    const size_t start = dot >= 4 ? dot - 4 : 0;
    return std::u16string(name.substr(start, 3));
}

S_FILE_PORT_CONFIG FilePortRecord(std::u16string_view path) {
    // A path that does not fit names no file: the port then opens none rather than another one.
    return FilePortConfigFor(path, kReadMode, 0, kSeriesFileSize).value_or(S_FILE_PORT_CONFIG{});
}

double RoundAxisLimit(double value, bool up, bool whole) {
    if (whole) {
        double n = up ? std::ceil(value) : std::floor(value);
        if (std::fmod(n, 2.0) != 0.0) n += up ? 1.0 : -1.0;
        return n < 0.0 ? 0.0 : n;
    }
    const double k = std::trunc((value - (up ? std::ceil(value) : std::floor(value))) * 10.0);
    if (std::fmod(k, 2.0) != 0.0) value += up ? 0.1 : -0.1;
    return value;
}

RulerRange RulerRangeFor(uint32_t results) {
    const uint32_t page = (results + 9) / 10;
    return {static_cast<int32_t>(page + results) - 1, page};
}

uint32_t ThinningStep(uint32_t results, int plotWidth) {
    const int half = plotWidth / 2;
    // A plot too narrow for two points shows the first result alone.
    if (half < 1) return std::max<uint32_t>(results, 1);
    const auto h = static_cast<uint32_t>(half);
    return results > h ? results / h + 1 : 1;
}

uint32_t BandColour(uint16_t goodBins) {
    if (goodBins < 3) return 0x0000FF;
    if (goodBins < 5) return 0x00FFFF;
    return 0x00FF00;
}

std::u16string ShiftedHistoryTime(const SYSTEMTIME& time, double seconds) {
    const bool calendar = time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 && time.wDay <= 31 &&
                          time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && std::isfinite(seconds) &&
                          std::abs(seconds) < 1e9;
    if (!calendar) return text::Format(u"%02d/%02d/%02d %02d:%02d:%02d", 0, 0, 0, -1, -1, -1);
    SYSTEMTIME start = time;
    if (start.wYear < 1999) start.wYear = static_cast<uint16_t>(start.wYear + 2000);
    start.wMilliseconds = 0;
    const int64_t shifted =
        clock::CalendarMilliseconds(start) + static_cast<int64_t>(std::trunc(seconds)) * 1000;
    const SYSTEMTIME t = clock::CalendarTime(shifted);
    const int year = t.wYear > 99 ? t.wYear % 100 : t.wYear;
    return text::Format(u"%02d/%02d/%02d %02d:%02d:%02d", t.wMonth, t.wDay, year, t.wHour, t.wMinute, t.wSecond);
}

int64_t WholeNumber(double value) {
    return std::abs(value) < 9.0e18 ? static_cast<int64_t>(std::trunc(value)) : 0;
}

double WholeNumberSpan(float left, float right) {
    const float span = right - left;
    if (!std::isfinite(span)) return 0.0;
    return std::abs(std::trunc(static_cast<double>(span)));
}

}  // namespace velmora::pages
