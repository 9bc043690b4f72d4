// What became of a recording's file when its path no longer leads to the file as the recording
// left it, and the words for it. A recording file port gives the fate as the error of its blocks
// from then on (and the controls hear it as a failed write's error), so that whoever tells the
// operator says what happened to the ensembles recorded before, and says it the same way.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

enum class RecordingFileFate {
    kGone,            // nothing at the path: deleted, moved, or gone with its card
    kNotAFile,        // a folder, a named pipe or a device at the path
    kReplaced,        // another file at the path, which does not begin with what was recorded
    kCopyInItsPlace,  // another file at the path, which begins with all that was recorded
    kCutShort,        // the recording's own file, shorter than the recording left it
    kWrittenToByAnother,  // the recording's own file, longer: something else wrote to it
};

// The error a recording file port gives for each fate. The file gone keeps the system's "stale
// file" number it always had; the others are numbers of the port's own, beyond the system's.
inline constexpr int kRecordingFileLost = ESTALE;
inline constexpr int kRecordingFileFateBase = 0x10000;

constexpr int RecordingFileError(RecordingFileFate fate) {
    return fate == RecordingFileFate::kGone ? kRecordingFileLost
                                            : kRecordingFileFateBase + static_cast<int>(fate);
}

// The fate a recording file port's error tells; nothing for any other error (a full card, a
// read-only one: a block that did not reach the file, which keeps what was written before).
constexpr std::optional<RecordingFileFate> RecordingFileFateOf(int error) {
    if (error == kRecordingFileLost) return RecordingFileFate::kGone;
    const int n = error - kRecordingFileFateBase;
    if (n <= static_cast<int>(RecordingFileFate::kGone) ||
        n > static_cast<int>(RecordingFileFate::kWrittenToByAnother))
        return std::nullopt;
    return static_cast<RecordingFileFate>(n);
}

// Whether the file at the path still holds every ensemble recorded before (though nothing more is
// written to it).
constexpr bool RecordingFileHoldsWhatWasRecorded(RecordingFileFate fate) {
    return fate == RecordingFileFate::kCopyInItsPlace || fate == RecordingFileFate::kWrittenToByAnother;
}

// What happened to the file (a clause: "it was cut short").
constexpr std::u16string_view RecordingFileWhatHappened(RecordingFileFate fate) {
    switch (fate) {
        case RecordingFileFate::kGone: return u"it was deleted or moved, or its card was removed";
        case RecordingFileFate::kNotAFile: return u"a folder, a named pipe or a device was put in its place";
        case RecordingFileFate::kReplaced: return u"another file was put in its place";
        case RecordingFileFate::kCopyInItsPlace: return u"a copy of it was put in its place";
        case RecordingFileFate::kCutShort: return u"it was cut short";
        case RecordingFileFate::kWrittenToByAnother: return u"something other than this recording wrote to it";
    }
    return {};
}

// Where that leaves the ensembles recorded before (a clause, without its capital).
constexpr std::u16string_view RecordingFileEarlierEnsembles(RecordingFileFate fate) {
    switch (fate) {
        case RecordingFileFate::kGone: return u"the ensembles recorded before are not in the file at that path";
        case RecordingFileFate::kNotAFile: return u"the ensembles recorded before went with the file";
        case RecordingFileFate::kReplaced:
            return u"the file at that path does not begin with the ensembles recorded before";
        case RecordingFileFate::kCopyInItsPlace: return u"the copy at that path holds the ensembles recorded before";
        case RecordingFileFate::kCutShort: return u"part of the ensembles recorded before are gone from the file";
        case RecordingFileFate::kWrittenToByAnother:
            return u"the file holds the ensembles recorded before, followed by what the other wrote";
    }
    return {};
}

// The same, as the beginning of a sentence.
inline std::u16string RecordingFileEarlierEnsemblesSentence(RecordingFileFate fate) {
    std::u16string earlier(RecordingFileEarlierEnsembles(fate));
    if (!earlier.empty() && earlier[0] >= u'a' && earlier[0] <= u'z')
        earlier[0] = static_cast<char16_t>(earlier[0] - u'a' + u'A');
    return earlier;
}
