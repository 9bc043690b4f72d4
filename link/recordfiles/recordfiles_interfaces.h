// The raw ensemble file reader component of the deliverable RecordFiles.
#pragma once

#include <cstdint>

#include "link/recordfiles/raw_file_reader.h"
#include "platform/com/unknown.h"

// A file of 4 GiB or more: the 32-bit size fields cannot describe it (the system's "file too
// large" error).
inline constexpr HRESULT ADCPFILE_E_FILE_TOO_LARGE = HRESULT_FROM_WIN32(223);

struct IADCPFile : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("76678366-8484-49DE-B1FD-B5F8CA422301");

    // S_FALSE whether or not the file opens (a file that does not open reads as empty).
    virtual HRESULT Open(const char16_t* szPathFileName) = 0;
    virtual HRESULT Close() = 0;
    // The next ensemble in a task-allocated block; *plCount 0 when none could be read.
    virtual HRESULT Read(int32_t* plCount, uint8_t** ppBuff) = 0;
    // S_OK, ADCPFILE_S_NO_ENSEMBLE when the file holds no readable ensemble, E_FAIL without a codec,
    // ADCPFILE_E_FILE_TOO_LARGE (the record untouched) for a file of 4 GiB or more.
    virtual HRESULT GetFileInfo(velmora::S_RAW_ENS_FILE_INFO* sFileInfo) = 0;
    // The file's size and, when its first line begins with "$ADCPH", that line in a 512-byte block;
    // 2 with a size of 0 when the file cannot be opened; ADCPFILE_E_FILE_TOO_LARGE with a size of 0
    // for a file of 4 GiB or more.
    virtual HRESULT GetFileData(const char16_t* szName, uint32_t* pulFileSize, int32_t* plCount, uint8_t** ppBuff) = 0;

protected:
    ~IADCPFile() = default;
};

// How far the reader's file summary (GetFileInfo) has got, and a way to end it early, for the one
// who waits on it: both may be called from any thread while GetFileInfo runs on another.
struct IADCPFileProgress : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("5B0E7A12-3C64-4F0B-9D2E-81A6C4F3E957");

    // The bytes from the file's start the running (or last) summary has been through, and the
    // file's size when it began.
    virtual HRESULT GetProgress(uint64_t* pullExamined, uint64_t* pullSize) = 0;
    // The running summary stops where it is and answers E_ABORT, as does any later one until the
    // file is closed (an Abort before the file is opened counts for it).
    virtual HRESULT Abort() = 0;

protected:
    ~IADCPFileProgress() = default;
};

inline constexpr CLSID CLSID_ADCPFile = velmora::com::Guid("47163961-A186-4649-A005-69CD95AD2D9B");
inline constexpr GUID LIBID_RecordFiles = velmora::com::Guid("EF142BC4-D452-4C2B-BB0D-19C8C3347CDB");
