// A measurement's files, one rule for both applications: the next free measurement number with its
// configuration copy ("<prefix>NNNw.xml") and raw data file ("<prefix>NNNr.000") in the data
// folder, and the raw data file made ready at the start. The transect start and the station
// start both go through here.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/include/recording_file.h"
#include "platform/fs/file_state.h"

namespace velmora::pages {

// What stands at a device path (fs::StateOf); EINVAL, nothing there, for a path that leaves the
// device root.
using fs::FileState;
FileState FileStateAt(std::u16string_view devicePath);

// Whether a file-name prefix from a document names files inside their folder. An empty prefix
// does.
bool IsSafeFilePrefix(std::u16string_view prefix);
// folder + prefix + suffix as a device path (a "\" put after a folder that lacks one); nothing
// when the prefix is not safe, the path would leave the device root, or it is longer than the
// 254 characters the program's path records hold.
std::optional<std::u16string> JoinMeasurementPath(std::u16string_view folder, std::u16string_view prefix,
                                                  std::u16string_view suffix);
// The configuration copy of the measurement numbered `number` (a missing folder or prefix counts as
// empty): JoinMeasurementPath of "%03dw.xml"; nothing for a negative number.
std::optional<std::u16string> MeasurementConfigPath(std::u16string_view folder, std::u16string_view prefix,
                                                    int32_t number);

// The number a start takes and its two files (device paths).
struct MeasurementFiles {
    int32_t number = 0;
    std::u16string configPath;  // "...NNNw.xml"
    std::u16string rawPath;     // "...NNNr.000"
};

// Every number choice walks the same way (FirstFreeNumber): from `next` on, number by number, to
// the first number its rule leaves free; counting stops at kLastNumber, INT32_MAX - 1, taken or not,
// so that the number after it can still be written.
inline constexpr int32_t kLastNumber = INT32_MAX - 1;
template <typename Taken>
int32_t FirstFreeNumber(int32_t next, Taken&& taken) {
    int32_t number = next;
    while (number < kLastNumber && taken(number)) ++number;
    return number;
}
// The measurement numbers: without a prefix, or with one that would name files outside their
// folder (or paths too long to keep), `next` is kept. What takes a number is the rule of the place
// that chooses: a start's is ChooseMeasurementNumber's below; the ones that only name the next
// number:
enum class NumberRule {
    kEitherFileHasData,  // the Setup page's load: its configuration copy or its raw data file holds data
    kRawFileThere,       // the site wizard: its raw data file is there, with data or without
};
int32_t NextFreeMeasurementNumber(std::u16string_view folder, std::u16string_view prefix, int32_t next,
                                  NumberRule rule);

// The number choice of a start: from `next` on, the first number that is free. A number is taken when
// anything stands at its configuration copy's name (a file of any kind, a folder) or its raw data
// file holds data; a raw data file that is there but cannot be sized (a folder, a file that cannot
// be read) is told through sizeError (device path, system error) and its number is taken too. When
// the raw data file's folder itself cannot be read, every number would fail alike: the choice stops
// at that number and the start fails at its save, which names the file and the error. Without
// a prefix, or with one that would name files outside their folder, both paths stay empty and
// `next` is kept.
MeasurementFiles ChooseMeasurementNumber(std::u16string_view folder, const std::optional<std::u16string>& prefix,
                                         int32_t next,
                                         const std::function<void(const std::u16string&, int)>& sizeError = {});

// Which raw data file a measurement records into, the size it had when last looked at and its last
// bytes up to there: a measurement that goes on into its file (a station after the first) takes it
// only while it is that file and holds those bytes where they were (a file deleted and made again
// may be given the same entry number).
struct RawFileMark {
    uint64_t device = 0;
    uint64_t entry = 0;
    uint64_t size = 0;
    std::vector<uint8_t> tail;  // the bytes before `size`, at most kRawFileMarkTail of them
};
inline constexpr size_t kRawFileMarkTail = 64;

// What making a measurement's raw data file ready found.
struct RawFileReady {
    enum class Outcome {
        kReady,        // made, or there and empty: the measurement records into it
        kHoldsData,    // there with data: never written over
        kSizeUnknown,  // there, but its size cannot be read (error says why)
        kFailed,       // could not be made or opened (error says why)
        kNotTheSame,   // a continued measurement's file was deleted, replaced, cut short or written to
    };
    Outcome outcome = Outcome::kFailed;
    int error = 0;     // the system error of kSizeUnknown and kFailed
    RawFileMark mark;  // kReady: the file taken and its size
    std::optional<RecordingFileFate> fate = std::nullopt;  // kNotTheSame: what became of the measurement's file
    explicit operator bool() const { return outcome == Outcome::kReady; }
};

// How a continued measurement's file must stand beside the mark it left: exactly as the measurement
// left it (before it appends again), or grown from it (its own recording appended to it since).
enum class RawFileMatch { kAsLeft, kGrown };

// Makes the raw data file at a device path when it is missing and takes it when it is there and
// empty; never truncates one. A measurement that goes on into its file (a station after the first)
// passes `continued`: the file must be there, and its data are its own; with the mark of the file
// it recorded into, another file at the path, or its own file cut short, written over or (`match`
// kAsLeft) longer than the measurement left it, is kNotTheSame. Nothing in the file's place (a
// folder, a named pipe, a device) is taken, and none can make it wait.
// With a mark, a continued measurement's file that is gone (or something that is no file in its
// place) is kNotTheSame as well: a later station never makes a new file.
RawFileReady PrepareRawDataFile(std::u16string_view devicePath, bool continued = false,
                                const std::optional<RawFileMark>& recorded = std::nullopt,
                                RawFileMatch match = RawFileMatch::kAsLeft);
// Whether the file at a continued measurement's path is the one it recorded into, beside the mark it
// left, as PrepareRawDataFile finds it, read without writing: a card turned read-only or a file made
// unwritable leave it the measurement's. kReady with its mark as found now.
RawFileReady FindRawDataFile(std::u16string_view devicePath, const RawFileMark& recorded,
                             RawFileMatch match = RawFileMatch::kAsLeft);

}  // namespace velmora::pages
