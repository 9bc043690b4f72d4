#include "link/fileport/file_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "link/codec/codec_types.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::link {

namespace {

using Guard = sync::CriticalSection::Guard;

S_FILE_PORT_CONFIG RecordFrom(const BYTE* data) {
    S_FILE_PORT_CONFIG record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

}  // namespace

std::span<const BYTE> RecordedBytes(std::span<const BYTE> block) {
    if (block.size() < sizeof(sENSEMBLESTATUS) || block[0] != ENSEMBLE_STATUS_ID) return block;
    sENSEMBLESTATUS status;
    std::memcpy(&status, block.data(), sizeof status);
    if (block.size() - sizeof status != status.ulRawDataSize) return block;
    return block.subspan(sizeof status);
}

bool IsWholeFilePortRecord(LONG size, const BYTE* data) {
    if (!data || size < static_cast<LONG>(sizeof(S_FILE_PORT_CONFIG))) return false;
    const auto record = RecordFrom(data);
    return text::LengthWithin(record.m_szFileName, kFilePortPathLength) < kFilePortPathLength;
}

bool CFilePort::OpenDevice(const S_FILE_PORT_CONFIG& record) {
    const bool open = device_.Open(record.m_szFileName, record.m_dwCreationDisposition, record.m_dwValue1,
                                   record.m_dwValue2);
    if (!open) SetLastError(static_cast<DWORD>(device_.LastError()));
    return open;
}

HRESULT CFilePort::SetConfiguration(LONG lSize1, BYTE* pData1, ULONG) {
    if (!pData1) return E_FAIL;
    // A short record would be read past its end, and a path without its terminator past the path.
    if (!IsWholeFilePortRecord(lSize1, pData1)) return E_INVALIDARG;
    Guard guard(lock_);
    config_ = RecordFrom(pData1);
    configured_ = true;
    writeError_ = 0;
    recording_ = true;
    recordingFile_.reset();
    recordedBytes_ = 0;
    return S_OK;
}

HRESULT CFilePort::GetConfiguration(LONG* lSize1, BYTE** pData1) {
    if (!lSize1 || !pData1) return E_POINTER;
    Guard guard(lock_);
    if (!configured_) return E_FAIL;
    auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(S_FILE_PORT_CONFIG)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, &config_, sizeof config_);
    *lSize1 = sizeof(S_FILE_PORT_CONFIG);
    *pData1 = copy;
    return S_OK;
}

HRESULT CFilePort::ShowDialog(ULONG) {
    return S_OK;
}

HRESULT CFilePort::Open(LONG lSize1, BYTE* pData1, ULONG) {
    if (!IsWholeFilePortRecord(lSize1, pData1)) return E_FAIL;
    const auto record = RecordFrom(pData1);
    Guard guard(lock_);
    // A file still open from before is closed, so that the new record's file is the one used.
    device_.Close();
    if (!OpenDevice(record)) return E_FAIL;
    config_ = record;
    configured_ = true;
    writeError_ = 0;
    recording_ = true;
    recordingFile_.reset();
    recordedBytes_ = 0;
    return S_OK;
}

HRESULT CFilePort::Close() {
    Guard guard(lock_);
    if (!configured_) return E_FAIL;
    device_.Close();
    recording_ = false;
    recordingFile_.reset();
    return S_OK;
}

HRESULT CFilePort::Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) {
    if (!lpBuf) return E_POINTER;
    Guard guard(lock_);
    if (!configured_) return E_FAIL;
    const auto want = static_cast<int32_t>(std::min<DWORD>(dwCount, 0x7FFFFFFF));
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(want ? static_cast<size_t>(want) : 1));
    if (!block) return E_OUTOFMEMORY;
    const int32_t n = device_.Read(block, want);
    if (plBytesRead) *plBytesRead = n > 0 ? n : -1;
    *lpBuf = block;
    return S_OK;
}

HRESULT CFilePort::Write(DWORD dwCount, BYTE* lpBuf) {
    if (!lpBuf && dwCount > 0) return E_POINTER;
    if (dwCount > 0x7FFFFFFF) return E_INVALIDARG;
    const std::span<const BYTE> bytes = RecordedBytes({lpBuf, dwCount});
    int error = 0;
    {
        Guard guard(lock_);
        if (!configured_) return E_FAIL;
        // A closed recording stays closed: its file is finished. A block that comes after the
        // close (an ensemble still on its way when the transect or station ended) belongs to no
        // recording: it is dropped, which is no failure of the file.
        if (!recording_) return S_FALSE;
        if (bytes.empty() && dwCount > 0) return S_OK;  // a status record without bytes of the instrument
        // After a failed block the file is left as it is: a later block that fits (a smaller one,
        // space freed meanwhile) would leave a gap in the recording.
        if (writeError_) {
            SetLastError(static_cast<DWORD>(writeError_));
            return E_FAIL;
        }
        error = AppendBlock(bytes);
        writeError_ = error;
        // Closed after every block, so that the block is in the file at once; the recording goes on.
        device_.Close();
    }
    // A block that did not reach the file is reported (a full disk, a file size limit), so that
    // the recording page can tell the operator instead of losing raw data silently.
    if (error) {
        SetLastError(static_cast<DWORD>(error));
        return E_FAIL;
    }
    return S_OK;
}

int CFilePort::AppendBlock(std::span<const BYTE> bytes) {
    const auto failure = [this] { return device_.LastError() ? device_.LastError() : EIO; };
    if (!recordingFile_) {
        // The recording's first block: the file is made when it is missing, and from here on the
        // recording goes into this file and no other. A file whose card went away since the
        // recording was set up is refused (ENOMEDIUM) like every later block's.
        if (!OpenDevice(config_)) return failure();
        recordingFile_ = RecordingFile{device_.Identity().value_or(FileIdentity{}), device_.SizeAtOpen(),
                                       device_.SizeAtOpen(), kDigestStart};
    } else if (!device_.OpenExistingToAppend(config_.m_szFileName, config_.m_dwValue1, config_.m_dwValue2)) {
        // Nothing at the path any more (or its card no longer mounted: the path leads into the
        // bare folder the card left): a new file made there would hold the rest of the recording
        // without its start. Something that is no file there (a folder, a named pipe, a device)
        // took the file's place.
        const int error = device_.LastError();
        if (error == ENOENT || error == ENOMEDIUM) return RecordingFileError(RecordingFileFate::kGone);
        if (error == EISDIR || error == EINVAL) return RecordingFileError(RecordingFileFate::kNotAFile);
        return failure();
    } else if (const std::optional<RecordingFileFate> fate = FateOfTheFile()) {
        device_.Close();
        return RecordingFileError(*fate);
    }
    if (device_.Write(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) return failure();
    recordingFile_->size += bytes.size();
    recordedBytes_ += bytes.size();
    recordingFile_->digest = Digest(recordingFile_->digest, bytes);
    // The last bytes written, the newest at the end.
    std::vector<uint8_t>& tail = recordingFile_->tail;
    const size_t kept = std::min(bytes.size(), kTailBytes);
    tail.insert(tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(kept), bytes.end());
    if (tail.size() > kTailBytes) tail.erase(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(kTailBytes));
    return 0;
}

std::optional<RecordingFileFate> CFilePort::FateOfTheFile() const {
    const uint64_t size = device_.SizeAtOpen();
    // Another file at the path. The system may give a new file the entry of one deleted before it,
    // so the same entry with another size, or with other bytes at its end, is looked at as well.
    if (device_.Identity() != recordingFile_->identity)
        return HoldsTheRecording() ? RecordingFileFate::kCopyInItsPlace : RecordingFileFate::kReplaced;
    if (size < recordingFile_->size) return RecordingFileFate::kCutShort;
    if (size > recordingFile_->size)
        return HoldsTheRecording() ? RecordingFileFate::kWrittenToByAnother : RecordingFileFate::kReplaced;
    if (!EndsAsRecorded()) return RecordingFileFate::kReplaced;
    return std::nullopt;
}

bool CFilePort::EndsAsRecorded() const {
    const std::vector<uint8_t>& tail = recordingFile_->tail;
    if (tail.empty()) return true;
    std::vector<uint8_t> end(tail.size());
    return ReadRecorded(recordingFile_->size - tail.size(), end) == tail.size() && end == tail;
}

size_t CFilePort::ReadRecorded(uint64_t offset, std::span<uint8_t> into) const {
    const fs::MappedPath mapped = fs::MapDevicePath(std::u16string_view(config_.m_szFileName));
    if (!mapped) return 0;
    const int fd = fs::OpenRegularFile(mapped.path, fs::OpenMode::kRead);
    if (fd < 0) return 0;
    const size_t got = fs::ReadAt(fd, offset, into);
    ::close(fd);
    return got;
}

uint64_t CFilePort::Digest(uint64_t digest, std::span<const BYTE> bytes) {
    // FNV-1a: enough to tell a copy of the recording from another file, never a guard against intent.
    for (const BYTE b : bytes) digest = (digest ^ b) * 0x100000001B3ull;
    return digest;
}

bool CFilePort::HoldsTheRecording() const {
    const fs::MappedPath mapped = fs::MapDevicePath(std::u16string_view(config_.m_szFileName));
    if (!mapped) return false;
    const int fd = fs::OpenRegularFile(mapped.path, fs::OpenMode::kRead);
    if (fd < 0) return false;
    std::vector<uint8_t> chunk(64 * 1024);
    uint64_t digest = kDigestStart, at = recordingFile_->start;
    while (at < recordingFile_->size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), recordingFile_->size - at));
        const size_t got = fs::ReadAt(fd, at, std::span(chunk.data(), want));
        if (got == 0) break;
        digest = Digest(digest, std::span<const BYTE>(chunk.data(), got));
        at += got;
    }
    ::close(fd);
    return at == recordingFile_->size && digest == recordingFile_->digest;
}

HRESULT CFilePort::GetRecordedBytes(uint64_t* bytes) {
    if (!bytes) return E_POINTER;
    Guard guard(lock_);
    *bytes = recordedBytes_;
    return S_OK;
}

HRESULT CFilePort::SendBreak() {
    return S_OK;
}

HRESULT CFilePort::GetName(LPWSTR*) {
    return S_OK;
}

}  // namespace velmora::link
