#include "link/recordfiles/raw_file_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "link/codec/ensemble_codec.h"
#include "link/codec/ensemble_framer.h"
#include "link/include/port.h"
#include "platform/fs/fs.h"

namespace velmora {

namespace {

constexpr size_t kWindowBlock = 256 * 1024;
constexpr size_t kBackwardBlock = 64 * 1024;
constexpr size_t kScanBlock = 256 * 1024;

class CodecIdentifier final : public IEnsembleIdentifier {
public:
    std::optional<EnsembleIdentity> Identify(std::span<const uint8_t> ensemble) override {
        if (codec_.SetData(ensemble) != CodecResult::Ok) return std::nullopt;
        void* record = nullptr;
        uint32_t size = 0;
        const RecordAllocator heap = HeapAllocator();
        if (codec_.GetData(eEnsVelocities, heap, &record, &size) != CodecResult::Ok) return std::nullopt;
        const auto* v = static_cast<const sENSVELOCITIES*>(record);
        EnsembleIdentity id{v->m_ulEnsembleNumber, v->m_sTime, v->m_dTime};
        FreeRecord(eEnsVelocities, record, heap);
        return id;
    }

private:
    CEnsembleCodec codec_;
};

}  // namespace

std::unique_ptr<IEnsembleIdentifier> MakeCodecIdentifier() { return std::make_unique<CodecIdentifier>(); }

bool CRawFileReader::Open(std::u16string_view name) {
    const std::u16string path(name);
    const bool opened = device_.Open(path.c_str(), kOpenExisting, 0, 0);
    if (opened) {
        auto mapped = fs::MapDevicePath(device_.GetName());
        host_ = mapped ? mapped.path : std::filesystem::path();
    }
    position_ = 0;
    window_.clear();
    windowStart_ = 0;
    examined_ = 0;
    summarySize_ = 0;
    return opened;
}

void CRawFileReader::Close() {
    device_.Close();
    cancelled_ = false;
    window_.clear();
    windowStart_ = 0;
}

int64_t CRawFileReader::CurrentSize() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(host_, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool CRawFileReader::Exists() const {
    std::error_code ec;
    return !host_.empty() && std::filesystem::is_regular_file(host_, ec);
}

// The device moves by deltas and stops at the start: back to the start, then forward.
bool CRawFileReader::SeekTo(int64_t position) {
    if (!device_.IsOpen()) return false;
    device_.Seek(std::numeric_limits<int64_t>::min() / 2);
    return position == 0 || device_.Seek(position) == 1;
}

std::span<const uint8_t> CRawFileReader::Fetch(int64_t position, size_t n) {
    if (position < 0) return {};
    const int64_t end = windowStart_ + static_cast<int64_t>(window_.size());
    // the window is read again when the range is not inside it (the file may have grown since)
    if (position < windowStart_ || position + static_cast<int64_t>(n) > end) {
        window_.resize(std::max(n, kWindowBlock));
        windowStart_ = position;
        size_t got = 0;
        if (SeekTo(position)) {
            while (got < window_.size()) {
                const int32_t r = device_.Read(window_.data() + got,
                                               static_cast<int32_t>(std::min<size_t>(window_.size() - got, 1 << 30)));
                if (r <= 0) break;
                got += static_cast<size_t>(r);
            }
        }
        window_.resize(got);
        Examined(windowStart_ + static_cast<int64_t>(got));
    }
    const auto offset = static_cast<size_t>(position - windowStart_);
    if (offset >= window_.size()) return {};
    return std::span<const uint8_t>(window_).subspan(offset, std::min(n, window_.size() - offset));
}

std::span<const uint8_t> CRawFileReader::FetchSome(int64_t position) {
    const int64_t end = windowStart_ + static_cast<int64_t>(window_.size());
    if (position >= windowStart_ && position < end)
        return std::span<const uint8_t>(window_).subspan(static_cast<size_t>(position - windowStart_));
    return Fetch(position, kWindowBlock);
}

void CRawFileReader::Examined(int64_t end) {
    const auto reached = static_cast<uint64_t>(std::max<int64_t>(end, 0));
    uint64_t before = examined_.load();
    while (reached > before && !examined_.compare_exchange_weak(before, reached)) {
    }
}

int64_t CRawFileReader::FirstSyncAtOrAfter(int64_t position) {
    for (;;) {
        if (cancelled_) return position;
        const auto bytes = FetchSome(position);
        if (bytes.empty()) return position;
        if (const void* hit = std::memchr(bytes.data(), ENSEMBLE_SYNC, bytes.size()))
            return position + (static_cast<const uint8_t*>(hit) - bytes.data());
        position += static_cast<int64_t>(bytes.size());
    }
}

CRawFileReader::Attempt CRawFileReader::ReadAttempt(int64_t& position) {
    int64_t damaged = -1;
    return ReadAttempt(position, damaged);
}

CRawFileReader::Attempt CRawFileReader::ReadAttempt(int64_t& position, int64_t& damaged) {
    if (!device_.IsOpen() || !Exists()) return Attempt::Finished;
    const int64_t size = CurrentSize();  // a failed look-up does not stop the read
    if (size >= 0 && position >= size) return Attempt::Finished;
    const int64_t start = position;
    int64_t p = start;
    for (;;) {
        const int64_t c = FirstSyncAtOrAfter(p);
        if (cancelled_) return Attempt::Finished;
        const auto head = Fetch(c, 4);
        if (head.size() < 2) return Attempt::Finished;
        if (head[1] != ENSEMBLE_SYNC) {
            p = c + 1;
            continue;
        }
        if (head.size() < 4) return Attempt::Finished;
        const uint32_t length = head[2] | (head[3] << 8);
        if (length > kMaxFrameLength || length < kMinFrameLength) {
            p = c + 1;  // not a frame: the search goes on behind its first sync byte
            continue;
        }
        const auto frame = Fetch(c, length + 2);
        if (frame.size() < length + 2) return Attempt::Finished;  // cut off by the end of the file
        if (!IsWellFormedFrame(frame)) {
            position = start + 1;
            damaged = c;
            return Attempt::Retry;
        }
        std::memcpy(buffer_.Allocate(static_cast<uint16_t>(frame.size())), frame.data(), frame.size());
        buffer_.MarkLoaded();
        position = c + static_cast<int64_t>(frame.size());
        return Attempt::Found;
    }
}

bool CRawFileReader::ReadGood(int64_t& position) {
    for (;;) {
        int64_t damaged = -1;
        switch (ReadAttempt(position, damaged)) {
            case Attempt::Found: return true;
            case Attempt::Finished: return false;
            case Attempt::Retry:
                // Every attempt that begins at or before the damaged frame passes over the same
                // candidates (each is judged by its own bytes) and fails at that frame again: the
                // next that can differ begins one byte behind its start. A file of false frame starts
                // is walked once, not once for every byte of it.
                position = damaged + 1;
                break;
        }
    }
}

bool CRawFileReader::FindLast(int64_t before, int64_t floor) {
    if (!device_.IsOpen()) return false;
    const int64_t size = CurrentSize();
    if (size < 2) return false;
    floor = std::max<int64_t>(floor, 0);
    std::vector<uint8_t> block;
    // A pair begins below `before`: its second byte lies below before + 1.
    int64_t blockEnd = std::min(size, before == std::numeric_limits<int64_t>::max() ? size : before + 1);
    bool nextIsSync = false;  // the byte just above the current block is 0x7F
    while (blockEnd > floor) {
        if (cancelled_) return false;
        const int64_t blockStart = std::max<int64_t>(floor, blockEnd - static_cast<int64_t>(kBackwardBlock));
        const auto bytes = Fetch(blockStart, static_cast<size_t>(blockEnd - blockStart));
        block.assign(bytes.begin(), bytes.end());
        if (block.size() != static_cast<size_t>(blockEnd - blockStart)) return false;
        for (int64_t i = static_cast<int64_t>(block.size()) - 1; i >= 0; --i) {
            const bool isSync = block[static_cast<size_t>(i)] == ENSEMBLE_SYNC;
            if (isSync && nextIsSync) {
                // a pair starts here: frame forward, never past the end of the file
                const int64_t c = blockStart + i;
                if (LoadAt(c)) return true;
            }
            nextIsSync = isSync;
        }
        blockEnd = blockStart;
    }
    return false;
}

bool CRawFileReader::LoadAt(int64_t position) {
    const int64_t size = CurrentSize();
    const auto head = Fetch(position, 4);
    const uint32_t length = head.size() == 4 ? head[2] | (head[3] << 8) : 0;
    if (length < kMinFrameLength || length > kMaxFrameLength || (size >= 0 && position + length + 2 > size))
        return false;
    const auto frame = Fetch(position, length + 2);
    if (frame.size() != length + 2 || !IsWellFormedFrame(frame)) return false;
    std::memcpy(buffer_.Allocate(static_cast<uint16_t>(frame.size())), frame.data(), frame.size());
    buffer_.MarkLoaded();
    return true;
}

CRawFileReader::Scan CRawFileReader::ScanEnsembles(int64_t position) {
    Scan scan;
    if (!SeekTo(position)) return scan;
    // [begin, end) of the block is still to be scanned; room for a whole frame behind a block
    std::vector<uint8_t> block(kScanBlock + kFrameLimit);
    size_t begin = 0, end = 0;
    int64_t blockStart = position;  // the file position of block[0]
    bool atEnd = false;
    const auto refill = [&] {
        std::memmove(block.data(), block.data() + begin, end - begin);
        blockStart += static_cast<int64_t>(begin);
        end -= begin;
        begin = 0;
        while (end < block.size()) {
            // Cancelled: the pass ends here, as at the end of the file.
            const int32_t r =
                cancelled_ ? -1 : device_.Read(block.data() + end, static_cast<int32_t>(block.size() - end));
            if (r <= 0) {
                atEnd = true;
                break;
            }
            end += static_cast<size_t>(r);
        }
        Examined(blockStart + static_cast<int64_t>(end));
    };
    std::optional<uint32_t> previous;
    refill();
    for (;;) {
        if (cancelled_) return scan;  // a block of false frame starts takes a while: Cancel ends it here
        const void* hit = std::memchr(block.data() + begin, ENSEMBLE_SYNC, end - begin);
        if (!hit) {
            begin = end;
            if (atEnd) return scan;
            refill();
            continue;
        }
        begin = static_cast<size_t>(static_cast<const uint8_t*>(hit) - block.data());
        const uint8_t* c = block.data() + begin;
        const size_t left = end - begin;
        if (left < 4 && !atEnd) {
            refill();
            continue;
        }
        const uint32_t length = left >= 4 ? c[2] | (c[3] << 8) : 0;
        if (left < 4 || c[1] != ENSEMBLE_SYNC || length > kMaxFrameLength || length < kMinFrameLength) {
            ++begin;
            continue;
        }
        if (left < length + 2) {
            if (!atEnd) {
                refill();
                continue;
            }
            ++begin;  // runs past the end of the file: a real frame may begin inside it
            continue;
        }
        if (IsWellFormedFrame({c, length + 2})) {
            const int64_t at = blockStart + static_cast<int64_t>(begin);
            if (++scan.ensembles == 2) scan.secondStart = at;
            scan.lastStart = at;
            scan.lastEnd = at + length + 2;
            if (const auto number = EnsembleNumberOf({c, length + 2})) {
                if (previous && *number < *previous) scan.numbersRestart = true;
                previous = number;
            }
            begin += length + 2;
        } else {
            ++begin;
        }
    }
}

std::span<const uint8_t> CRawFileReader::Read() {
    if (ReadAttempt(position_) != Attempt::Found) return {};
    return buffer_.Bytes();
}

FileInfoResult CRawFileReader::GetFileInfo(S_RAW_ENS_FILE_INFO& info,
                                           const std::function<std::unique_ptr<IEnsembleIdentifier>()>& makeIdentifier) {
    const int64_t saved = position_;
    struct Restore {
        CRawFileReader& reader;
        int64_t position;
        ~Restore() { reader.position_ = position; }
    } restore{*this, saved};

    // a size the record cannot hold is refused, never cut to 32 bits
    const int64_t sizeAtStart = IsOpen() ? CurrentSize() : -1;
    if (sizeAtStart > static_cast<int64_t>(kLargestSummarisedFile)) return FileInfoResult::TooLarge;
    examined_ = 0;
    summarySize_ = static_cast<uint64_t>(std::max<int64_t>(sizeAtStart, 0));
    // One pass from the start to the end of the file: the search for the first ensemble, then the
    // count from there on (the second and the last ensembles, and whether the numbers start again).
    int64_t position = 0;
    if (!ReadGood(position)) return cancelled_ ? FileInfoResult::Cancelled : FileInfoResult::NoEnsemble;
    const int64_t firstStart = position - static_cast<int64_t>(buffer_.Bytes().size());
    auto identifier = makeIdentifier();
    if (!identifier) return FileInfoResult::NoCodec;
    const auto first = identifier->Identify(buffer_.Bytes());
    if (!first) return FileInfoResult::NoEnsemble;
    const int64_t size = CurrentSize();
    if (size > static_cast<int64_t>(kLargestSummarisedFile)) return FileInfoResult::TooLarge;  // grew meanwhile
    info.m_dwFileSize = static_cast<uint32_t>(size);
    info.m_dwStartEnsNum = first->number;
    info.m_sStartTime = first->time;

    // Numbers that start again anywhere in the file (not only those whose last lies below its
    // first) make the span of numbers meaningless: the end number then counts every intact ensemble
    // of the file from the first, damaged frames between them passed over.
    const Scan scan = ScanEnsembles(firstStart);
    if (cancelled_) return FileInfoResult::Cancelled;
    if (scan.secondStart >= 0 && LoadAt(scan.secondStart)) {
        if (const auto second = identifier->Identify(buffer_.Bytes()))
            info.m_fPingInterval = static_cast<float>(second->seconds - first->seconds);
    }
    // No intact ensemble begins behind the pass's last one: the search from the end of the file
    // needs to try only the pairs within that one.
    if (scan.lastStart >= 0 && FindLast(scan.lastEnd, scan.lastStart)) {
        if (const auto last = identifier->Identify(buffer_.Bytes())) {
            info.m_dwEndEnsNum = last->number;
            info.m_sEndTime = last->time;
        }
    }
    if (scan.numbersRestart || info.m_dwEndEnsNum < info.m_dwStartEnsNum)
        info.m_dwEndEnsNum = info.m_dwStartEnsNum + scan.ensembles - 1;
    return FileInfoResult::Ok;
}

std::optional<std::vector<uint8_t>> ReadFirstLine(std::u16string_view name, uint64_t* fileSize) {
    link::CFileDevice device;
    const std::u16string path(name);
    if (!device.Open(path.c_str(), kOpenExisting, 0, 0)) {
        if (fileSize) *fileSize = 0;
        return std::nullopt;
    }
    if (fileSize) *fileSize = device.SizeAtOpen();
    std::vector<uint8_t> line(512, 0);
    device.ReadLine(reinterpret_cast<char*>(line.data()), 512);
    device.Close();
    return line;
}

}  // namespace velmora
