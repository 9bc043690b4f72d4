// A behaviour that writes down every call it receives, in order, for the managers' tests;
// built into a module of its own so that the manager creates it by ProgID.
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/text/text.h"

struct IRecordingLog : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("9E3C1A57-2B84-4D6F-A1E0-5C7B9D2F4836");
    // One line per call, each ended by '\n', task-allocated.
    virtual HRESULT GetLog(LPWSTR* text) = 0;
    // The record of the last "Configure", task-allocated; size 0 when none came.
    virtual HRESULT GetConfigureRecord(LONG* size, BYTE** data) = 0;
    // Recording behaviours alive in the module.
    virtual HRESULT GetLiveCount(LONG* count) = 0;
    // Every line of every recorder of the module, each as "<instance name>: <line>\n".
    virtual HRESULT GetJournal(LPWSTR* text) = 0;

protected:
    ~IRecordingLog() = default;
};

inline constexpr char16_t kRecordingBehaviorProgId[] = u"ManagerTest.Recorder.1";

namespace velmora::test {

// A probe of the recorders' module (a recorder of its own, not counted).
inline com::ComPtr<IRecordingLog> RecorderProbe() {
    com::ComPtr<IRecordingLog> probe;
    com::CreateInstance(kRecordingBehaviorProgId, &probe);
    return probe;
}

inline std::u16string TakeText(LPWSTR text) {
    std::u16string out(text::View(text));
    CoTaskMemFree(text);
    return out;
}

// The journal of every recorder of the module.
inline std::u16string RecorderJournal() {
    auto probe = RecorderProbe();
    LPWSTR text = nullptr;
    if (probe) probe->GetJournal(&text);
    return TakeText(text);
}

// The recorders alive besides the probe.
inline LONG LiveRecorders() {
    auto probe = RecorderProbe();
    LONG count = 0;
    if (probe) probe->GetLiveCount(&count);
    return count - 1;
}

// One recorder's own lines, or "<not a recorder>".
inline std::u16string RecorderLog(IUnknown* behavior) {
    com::ComPtr<IRecordingLog> log;
    if (!behavior || FAILED(behavior->QueryInterface(IRecordingLog::kIID, log.PutVoid()))) return u"<not a recorder>";
    LPWSTR text = nullptr;
    log->GetLog(&text);
    return TakeText(text);
}

}  // namespace velmora::test
