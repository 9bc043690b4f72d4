// The file port driver: IPort over a recorded raw data file (playback) or a file that every
// written block is appended to (recording).
//
// Recording into a file ends with Close: a raw data file is finished when its transect or station
// ends, and nothing that is written to the port afterwards (a test ping, a playback, a reconnect)
// may reach it. A Write after Close writes nothing and answers S_FALSE (a block that arrives after
// the recording ended is dropped, and is no failure of the file) until a record is given again
// (SetConfiguration or Open). The record itself is kept (GetConfiguration still gives it).
//
// A recording goes into one file: the one its first block went into. Every later block is appended
// only when the path still names that file, at the size the recording left it; otherwise (the file
// deleted, replaced, cut short, written to by another, or gone with its card) no new file is made
// and nothing is written there: the block fails with the error of what became of the file (its
// RecordingFileFate, recording_file.h), and so does every later one, as after any failed block.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>
#include <span>

#include "link/fileport/file_device.h"
#include "link/include/port.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

namespace velmora::link {

// What a recording keeps of a block written to it: a raw data file holds what the instrument sent,
// so a status record that the link put in place of a lost or damaged ensemble (first byte 0xAA,
// its 16 bytes followed by exactly the raw bytes it counts) leaves only those raw bytes, none for a
// lost ensemble. Any other block is kept whole.
std::span<const BYTE> RecordedBytes(std::span<const BYTE> block);

// Whether `size` bytes at `data` hold a whole file port record whose path is terminated.
bool IsWholeFilePortRecord(LONG size, const BYTE* data);

class CFilePort final : public com::Object<IPort, IFilePort, IRecordedBytes> {
public:
    HRESULT SetConfiguration(LONG lSize1, BYTE* pData1, ULONG ulFlags) override;
    HRESULT GetConfiguration(LONG* lSize1, BYTE** pData1) override;
    HRESULT ShowDialog(ULONG ulParent) override;
    HRESULT Open(LONG lSize1, BYTE* pData1, ULONG ulFlags) override;
    HRESULT Close() override;
    HRESULT Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) override;
    HRESULT Write(DWORD dwCount, BYTE* lpBuf) override;
    HRESULT SendBreak() override;
    HRESULT GetName(LPWSTR* pBuff) override;
    HRESULT GetRecordedBytes(uint64_t* bytes) override;

private:
    // The file a recording writes: which file it is, and the size the recording has made it.
    struct RecordingFile {
        FileIdentity identity;
        uint64_t start = 0;   // the size it had when the recording began (a station's file goes on)
        uint64_t size = 0;
        uint64_t digest = 0;  // of the bytes the recording wrote (Digest from kDigestStart)
        std::vector<uint8_t> tail;  // the last bytes it wrote (at most kTailBytes)
    };
    static constexpr size_t kTailBytes = 64;
    static constexpr uint64_t kDigestStart = 0xCBF29CE484222325ull;
    static uint64_t Digest(uint64_t digest, std::span<const BYTE> bytes);
    // Under the lock, the file at the path just opened to append: what became of the recording's
    // file, or nothing when it is as the recording left it.
    std::optional<RecordingFileFate> FateOfTheFile() const;
    // Whether the file now at the path holds every byte the recording wrote where the recording
    // wrote it (a copy of the recording's file put in its place, or more written behind them).
    bool HoldsTheRecording() const;
    // Whether the file at the path ends with the last bytes the recording wrote.
    bool EndsAsRecorded() const;
    // Reads the file at the path from `offset`: the count read.
    size_t ReadRecorded(uint64_t offset, std::span<uint8_t> into) const;

    bool OpenDevice(const S_FILE_PORT_CONFIG& record);
    // Under the lock: appends a block of the recording to its file, left open; 0 or the error.
    int AppendBlock(std::span<const BYTE> bytes);

    sync::CriticalSection lock_;
    CFileDevice device_;
    S_FILE_PORT_CONFIG config_{};
    bool configured_ = false;
    // The system error of a block that did not reach the file: later blocks are refused with it
    // until the port is configured again, so the file holds exactly the blocks before the failure.
    int writeError_ = 0;
    bool recording_ = false;  // Write appends: a record was given and the port was not closed since
    std::optional<RecordingFile> recordingFile_;  // from the recording's first block on
    // The bytes the recording appended, counted from its record on; kept once it is closed.
    uint64_t recordedBytes_ = 0;
};

}  // namespace velmora::link
