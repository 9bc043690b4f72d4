// Where a recording stands in its file, and the rule by which it goes on there: a recording goes on
// only in the file it began (the file system's device and the file's entry on it), at exactly the
// size it left it. A file deleted and made again, replaced, cut short or written by another program
// meanwhile is no longer the recording's, and nothing more of the recording goes into it.
#pragma once

#include <cstdint>

namespace velmora::fs {

struct RecordingPlace {
    uint64_t device = 0;
    uint64_t entry = 0;
    uint64_t size = 0;
    friend bool operator==(const RecordingPlace&, const RecordingPlace&) = default;
};

// Whether the file found at a recording's path (its device, entry and size as found now) is the
// recording's own as the recording left it.
constexpr bool AsRecordingLeftIt(const RecordingPlace& found, const RecordingPlace& left) { return found == left; }

// Whether it is the recording's own file, grown from where `left` stood: the same file, not shorter.
// What lies beyond `left.size` is the recording's only when the recording wrote it.
constexpr bool GrownFrom(const RecordingPlace& found, const RecordingPlace& left) {
    return found.device == left.device && found.entry == left.entry && found.size >= left.size;
}

}  // namespace velmora::fs
