// A small file class over a standard file stream: the file port driver reads recorded raw data
// through it and appends to raw data files; the raw ensemble file reader reads through it too.
//
// Names are device paths ("\My Documents\001r.000"), mapped under the device root; a path that
// would leave the root is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::link {

// Which file an open device has: the file system's device and the file's entry on it. The same
// path may name another file later (the file deleted and made again, replaced, its card unmounted).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t entry = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class CFileDevice {
public:
    CFileDevice() = default;
    CFileDevice(const CFileDevice&) = delete;
    CFileDevice& operator=(const CFileDevice&) = delete;
    // Closes an open file.
    virtual ~CFileDevice();

    // The device path it was opened with.
    virtual std::u16string GetName() const;

    // Opens `name` with a creation disposition (4: appended, created when missing; any other: an
    // existing file, read, as the playback page's 97 asks) and two values kept with the device.
    // When a file is already open nothing changes and the result is true. The dispositions that
    // would make a new file or empty one (1 and 2) are refused. Returns whether the file is open.
    virtual bool Open(const char16_t* name, uint32_t disposition, uint32_t value1, uint32_t value2);
    // The same with the three values in an array (disposition, value 1, value 2).
    virtual bool Open(const char16_t* name, const uint32_t* values);
    virtual bool Open(const std::u16string& name, const uint32_t* values);
    // Opens `name` for appending as disposition 4 does, but only a file that is there: a missing
    // one is not made (LastError() ENOENT).
    bool OpenExistingToAppend(const char16_t* name, uint32_t value1, uint32_t value2);
    virtual void Close();

    // Reads up to size - 1 characters up to a line feed (which is taken but not stored) and
    // terminates them; returns the number of characters stored.
    virtual int32_t ReadLine(char* buffer, int32_t size);
    // Reads up to n bytes: the count; -1 when nothing was read and the file is at its end (or not
    // open for reading); 0 when nothing was read otherwise.
    virtual int32_t Read(void* buffer, int32_t n);
    // Writes n bytes and passes them to the system at once: 1 when all were written (the total
    // grows by n), 0 otherwise (the reason in LastError()).
    virtual int32_t Write(const void* buffer, int32_t n);
    // Whether a read has met the end of the file.
    virtual bool IsEof();
    // Moves the read position by delta bytes. A move before the start stops at the start and one
    // beyond the end stops at the end, both giving 0; otherwise 1.
    virtual int32_t Seek(int64_t delta);

    bool IsOpen() const { return file_ != nullptr; }
    // The file's size as found when it was opened.
    uint64_t SizeAtOpen() const { return size_; }
    // The open file's identity, as found when it was opened (nothing when no file is open).
    std::optional<FileIdentity> Identity() const;
    uint32_t Disposition() const { return disposition_; }
    uint32_t Value1() const { return value1_; }
    uint32_t Value2() const { return value2_; }
    uint64_t BytesWritten() const { return written_; }
    // The system error of the last failed operation (errno), 0 when none failed.
    int LastError() const { return lastError_; }

private:
    bool OpenFile(const char16_t* name, uint32_t disposition, uint32_t value1, uint32_t value2, bool create);

    std::u16string name_;
    uint64_t size_ = 0;
    uint32_t disposition_ = 0;
    uint32_t value1_ = 0;
    uint32_t value2_ = 0;
    uint64_t written_ = 0;
    FileIdentity identity_;
    // The host path of the device path last opened: a raw data file is opened again for every
    // block appended to it, and its device path is mapped once.
    std::u16string mappedName_;
    std::filesystem::path mappedPath_;
    std::FILE* file_ = nullptr;
    bool appending_ = false;
    int lastError_ = 0;
};

}  // namespace velmora::link
