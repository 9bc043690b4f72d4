// The raw ensemble file reader: reads a recorded file ensemble by ensemble, with the framing rules of
// the live framer, and summarises it (first and last ensemble numbers and times, ping interval,
// size). Plain C++; the RecordFiles component wraps it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "link/codec/codec_types.h"
#include "link/codec/ensemble_buffer.h"
#include "link/fileport/file_device.h"

namespace velmora {

#pragma pack(push, 1)
struct S_RAW_ENS_FILE_INFO {
    float m_fPingInterval;  // seconds
    uint32_t m_dwFileSize;
    uint32_t m_dwStartEnsNum;
    uint32_t m_dwEndEnsNum;
    SEnsembleTime m_sStartTime;
    SEnsembleTime m_sEndTime;
};
#pragma pack(pop)
static_assert(sizeof(S_RAW_ENS_FILE_INFO) == 30);
static_assert(offsetof(S_RAW_ENS_FILE_INFO, m_dwStartEnsNum) == 8 && offsetof(S_RAW_ENS_FILE_INFO, m_sStartTime) == 16);
static_assert(offsetof(S_RAW_ENS_FILE_INFO, m_sEndTime) == 23);

// Number and clock of an ensemble as the codec decodes them.
struct EnsembleIdentity {
    uint32_t number = 0;
    SEnsembleTime time{};
    double seconds = 0;  // full date and time, for intervals across days, months and years
};

class IEnsembleIdentifier {
public:
    virtual ~IEnsembleIdentifier() = default;
    virtual std::optional<EnsembleIdentity> Identify(std::span<const uint8_t> ensemble) = 0;
};

// The codec in this process as the identifier (decoding the velocity record, as the component does).
std::unique_ptr<IEnsembleIdentifier> MakeCodecIdentifier();

// TooLarge: the file's size does not fit the summary's 32-bit size field. Cancelled: Cancel() ended it.
enum class FileInfoResult { Ok, NoEnsemble, NoCodec, TooLarge, Cancelled };

// The largest file a summary can describe: its size field has 32 bits.
inline constexpr uint64_t kLargestSummarisedFile = 0xFFFFFFFFu;

// The ensemble source: a file device opened for reading only, the reading position, and the
// buffer that receives each ensemble read.
//
// A summary reads a file once from its start to its end (a file without an ensemble, or with its
// first one far in, is searched to its end): how far it has got and Cancel may be called from any
// thread meanwhile.
class CRawFileReader {
public:
    // How far the running (or last) summary has read: the bytes from the file's start that it has
    // been through, and the file's size when it began.
    struct Progress {
        uint64_t examined = 0;
        uint64_t size = 0;
    };

    enum class Attempt { Found, Retry, Finished };

    // Opens the named file for binary reading, never creating it; the position goes to its start.
    bool Open(std::u16string_view name);
    void Close();
    bool IsOpen() const { return device_.IsOpen(); }
    // The file's size now (-1 when it cannot be had) and whether it still exists.
    int64_t CurrentSize() const;
    bool Exists() const;

    // One attempt from the reading position: the ensemble (valid until the next call) or nothing
    // (at a damaged frame the position then moves one byte on; at the end it stays).
    std::span<const uint8_t> Read();
    FileInfoResult GetFileInfo(S_RAW_ENS_FILE_INFO& info,
                               const std::function<std::unique_ptr<IEnsembleIdentifier>()>& makeIdentifier);
    // Any thread: how far the summary has got.
    Progress SummaryProgress() const { return {examined_.load(), summarySize_.load()}; }
    // Any thread: the running summary (or the next, until the file is closed) stops where it is and
    // answers Cancelled.
    void Cancel() { cancelled_ = true; }

    int64_t Position() const { return position_; }
    const CEnsembleBuffer& Buffer() const { return buffer_; }

    // One attempt from `position`: on Found the ensemble is in the buffer and `position` behind it;
    // on Retry `position` is one byte behind where the attempt began.
    Attempt ReadAttempt(int64_t& position);
    // Attempts until one is not a retry (skipping at once what every further retry would skip).
    bool ReadGood(int64_t& position);
    // The last good ensemble of the file, searched backwards from its end; loaded into the buffer.
    // Only pairs of sync bytes below `before` are tried, down to `floor`: a summary's pass has seen
    // that no intact ensemble begins at or above `before` and that one begins at `floor`.
    bool FindLast(int64_t before = std::numeric_limits<int64_t>::max(), int64_t floor = 0);
    // What one sequential pass from `position` to the end of the file finds, leaving the buffer
    // alone: the intact ensembles (a damaged or cut-off frame is passed over one byte at a time, as a
    // run of reads would), and whether an ensemble's number lies below the number before it (the
    // numbers start again: recordings back to back, an instrument restarted).
    struct Scan {
        uint32_t ensembles = 0;
        bool numbersRestart = false;
        int64_t secondStart = -1;  // where the second intact ensemble begins (-1: none)
        int64_t lastStart = -1;    // where the last intact ensemble begins (-1: none)
        int64_t lastEnd = -1;      // and where it ends
    };
    Scan ScanEnsembles(int64_t position);

private:
    // ReadAttempt that also says, on Retry, where the damaged frame begins.
    Attempt ReadAttempt(int64_t& position, int64_t& damaged);
    // Bytes [position, position + n) of the file as far as they exist.
    std::span<const uint8_t> Fetch(int64_t position, size_t n);
    // At least one byte from position on, as many as the window holds (empty at the end).
    std::span<const uint8_t> FetchSome(int64_t position);
    int64_t FirstSyncAtOrAfter(int64_t position);
    void Examined(int64_t end);
    // Loads the intact ensemble that begins at `position` into the buffer.
    bool LoadAt(int64_t position);

    bool SeekTo(int64_t position);

    link::CFileDevice device_;
    std::filesystem::path host_;
    CEnsembleBuffer buffer_;
    int64_t position_ = 0;
    std::vector<uint8_t> window_;
    int64_t windowStart_ = 0;
    std::atomic<uint64_t> examined_{0};
    std::atomic<uint64_t> summarySize_{0};
    std::atomic<bool> cancelled_{false};
};

// Reads the first line of a named file (up to 511 characters, to a line feed) into a zeroed 512-byte
// block. Nothing when the file cannot be opened; *fileSize gets its size.
std::optional<std::vector<uint8_t>> ReadFirstLine(std::u16string_view name, uint64_t* fileSize);

}  // namespace velmora
