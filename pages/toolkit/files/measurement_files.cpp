#include "pages/toolkit/files/measurement_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "link/include/port.h"
#include "platform/fs/file_state.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::pages {

FileState FileStateAt(std::u16string_view devicePath) {
    const fs::MappedPath mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return {false, std::nullopt, EINVAL};
    return fs::StateOf(mapped.path);
}

bool IsSafeFilePrefix(std::u16string_view prefix) {
    if (prefix == u"." || prefix == u"..") return false;
    return std::none_of(prefix.begin(), prefix.end(),
                        [](char16_t c) { return c == u'\\' || c == u'/' || c == u':' || c < 0x20; });
}

std::optional<std::u16string> JoinMeasurementPath(std::u16string_view folder, std::u16string_view prefix,
                                                  std::u16string_view suffix) {
    if (!IsSafeFilePrefix(prefix)) return std::nullopt;
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += prefix;
    path += suffix;
    // A measurement file's path is kept in records of 254 characters (the file port's among them):
    // a longer one is never made, rather than cut to name another file.
    if (path.size() >= kFilePortPathLength || !fs::MapDevicePath(path)) return std::nullopt;
    return path;
}

std::optional<std::u16string> MeasurementConfigPath(std::u16string_view folder, std::u16string_view prefix,
                                                    int32_t number) {
    if (number < 0) return std::nullopt;
    return JoinMeasurementPath(folder, prefix, text::Format(u"%03dw.xml", number));
}

namespace {

std::optional<MeasurementFiles> FilesOf(std::u16string_view folder, std::u16string_view prefix, int32_t number) {
    const auto config = JoinMeasurementPath(folder, prefix, text::Format(u"%03dw.xml", number));
    const auto raw = JoinMeasurementPath(folder, prefix, text::Format(u"%03dr.000", number));
    if (!config || !raw) return std::nullopt;
    return MeasurementFiles{number, *config, *raw};
}

// The first free number's files, the number of a walk in which `taken` judges each number's files;
// nothing when the names cannot be made.
template <typename Taken>
std::optional<MeasurementFiles> FirstFreeFiles(std::u16string_view folder, std::u16string_view prefix, int32_t next,
                                               Taken taken) {
    bool unnamed = false;
    const int32_t number = FirstFreeNumber(next, [&](int32_t n) {
        const auto files = FilesOf(folder, prefix, n);
        unnamed = !files;
        return files && taken(*files);
    });
    if (unnamed) return std::nullopt;
    return FilesOf(folder, prefix, number);
}

bool HoldsData(const std::u16string& devicePath) {
    const FileState state = FileStateAt(devicePath);
    return state.size && *state.size > 0;
}

// The bytes of an open file before `end`, at most kRawFileMarkTail of them (fewer when it cannot be
// read so far).
std::vector<uint8_t> TailBefore(int fd, uint64_t end) {
    const uint64_t from = end > kRawFileMarkTail ? end - kRawFileMarkTail : 0;
    std::vector<uint8_t> tail(static_cast<size_t>(end - from));
    const size_t got = fs::ReadAt(fd, from, tail);
    tail.resize(got);
    return tail;
}

}  // namespace

int32_t NextFreeMeasurementNumber(std::u16string_view folder, std::u16string_view prefix, int32_t next,
                                  NumberRule rule) {
    const auto taken = [rule](const MeasurementFiles& files) {
        if (rule == NumberRule::kRawFileThere) return FileStateAt(files.rawPath).size.has_value();
        return HoldsData(files.configPath) || HoldsData(files.rawPath);
    };
    const auto files = FirstFreeFiles(folder, prefix, next, taken);
    return files ? files->number : next;
}

MeasurementFiles ChooseMeasurementNumber(std::u16string_view folder, const std::optional<std::u16string>& prefix,
                                         int32_t next,
                                         const std::function<void(const std::u16string&, int)>& sizeError) {
    if (!prefix) return {next, {}, {}};
    const auto taken = [&sizeError](const MeasurementFiles& files) {
        if (FileStateAt(files.configPath).there) return true;
        const FileState data = FileStateAt(files.rawPath);
        if (!data.there) {
            // Nothing there; or the folder cannot be read, which no later number would change: told
            // once, and the start fails at its save.
            if (data.error && sizeError) sizeError(files.rawPath, data.error);
            return false;
        }
        if (data.size == 0u) return false;
        if (!data.size && sizeError) sizeError(files.rawPath, data.error);
        return true;
    };
    return FirstFreeFiles(folder, *prefix, next, taken).value_or(MeasurementFiles{next, {}, {}});
}

namespace {

// What became of a continued measurement's file beside the mark it left, from the open file found
// at its path (its mark as found); nothing when it is the measurement's own as `match` wants it.
std::optional<RecordingFileFate> FateBeside(int fd, const RawFileMark& found, const RawFileMark& recorded,
                                            RawFileMatch match) {
    // The file it began (the file system's device and the file's entry on it), at the size it was
    // left or grown from it, with the bytes before that size as they were.
    if (found.device != recorded.device || found.entry != recorded.entry) return RecordingFileFate::kReplaced;
    if (found.size < recorded.size) return RecordingFileFate::kCutShort;
    if (TailBefore(fd, recorded.size) != recorded.tail) return RecordingFileFate::kReplaced;
    if (match == RawFileMatch::kAsLeft && found.size != recorded.size) return RecordingFileFate::kWrittenToByAnother;
    return std::nullopt;
}

// A continued measurement's file that could not be opened: gone or something else in its place is
// what became of it; any other error stays the system's.
RawFileReady ContinuedOpenFailed(int error) {
    using Outcome = RawFileReady::Outcome;
    if (error == ENOENT) return {Outcome::kNotTheSame, error, {}, RecordingFileFate::kGone};
    if (error == EISDIR || error == EINVAL) return {Outcome::kNotTheSame, error, {}, RecordingFileFate::kNotAFile};
    return {Outcome::kFailed, error, {}, {}};
}

}  // namespace

RawFileReady PrepareRawDataFile(std::u16string_view devicePath, bool continued,
                                const std::optional<RawFileMark>& recorded, RawFileMatch match) {
    using Outcome = RawFileReady::Outcome;
    const fs::MappedPath mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return {Outcome::kFailed, EINVAL, {}, {}};
    // Never waits, and takes nothing but a regular file: a named pipe in the file's place is refused.
    const int fd = fs::OpenRegularFile(mapped.path, continued ? fs::OpenMode::kReadWrite : fs::OpenMode::kReadWrite | fs::OpenMode::kCreate);
    if (fd < 0) {
        const int error = errno;
        return continued && recorded ? ContinuedOpenFailed(error) : RawFileReady{Outcome::kFailed, error, {}, {}};
    }
    fs::Descriptor file(fd);
    const auto info = fs::InfoOf(file.get());
    if (!info) return {Outcome::kSizeUnknown, errno, {}, {}};
    if (info->size != 0 && !continued) return {Outcome::kHoldsData, 0, {}, {}};
    RawFileMark mark{info->device, info->entry, info->size, TailBefore(file.get(), info->size)};
    if (continued && recorded) {
        if (const auto fate = FateBeside(file.get(), mark, *recorded, match)) return {Outcome::kNotTheSame, 0, {}, fate};
    }
    return {Outcome::kReady, 0, std::move(mark), {}};
}

RawFileReady FindRawDataFile(std::u16string_view devicePath, const RawFileMark& recorded, RawFileMatch match) {
    using Outcome = RawFileReady::Outcome;
    const fs::MappedPath mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return {Outcome::kFailed, EINVAL, {}, {}};
    const int fd = fs::OpenRegularFile(mapped.path, fs::OpenMode::kRead);
    if (fd < 0) return ContinuedOpenFailed(errno);
    fs::Descriptor file(fd);
    const auto info = fs::InfoOf(file.get());
    if (!info) return {Outcome::kSizeUnknown, errno, {}, {}};
    RawFileMark mark{info->device, info->entry, info->size, TailBefore(file.get(), info->size)};
    if (const auto fate = FateBeside(file.get(), mark, recorded, match)) return {Outcome::kNotTheSame, 0, {}, fate};
    return {Outcome::kReady, 0, std::move(mark), {}};
}

}  // namespace velmora::pages
